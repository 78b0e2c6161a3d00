#pragma once

#include <QString>

namespace kestra::windows {

// Where the drive's live readings are shown, in the texts they are shown as: the
// cycle window's run shows them here without knowing whose boxes they are.
class LiveReadouts {
public:
    virtual ~LiveReadouts() = default;

    virtual void showStatus(const QString& text) = 0;
    virtual void showCurrent(const QString& text) = 0;
    virtual void showTemperature(const QString& text) = 0;
    virtual void showFrequency(const QString& text) = 0;
};

} // namespace kestra::windows
