#pragma once
#include "exchange/drive_line.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kestra {

// Brings a lost line back without a restart: from the loss on, while the
// program runs, it tries about once a second to open the same device again
// through `reopen` (the opening sequence of the panel's load). Nothing is
// sent on reopening: what the drive does next stays the operator's decision.
class LineRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds Retry{1000};

    LineRecovery(DriveLine& line, std::function<bool()> reopen, QObject* parent = nullptr,
                 std::chrono::milliseconds retry = Retry);

    bool retrying() const { return timer_.isActive(); }

signals:
    // The device opened again and has its line settings.
    void lineBack();
    // An attempt failed; the port's loss reason may have become clearer.
    void stillLost();

private:
    void tryReopen();

    DriveLine& line_;
    std::function<bool()> reopen_;
    QTimer timer_;
};

} // namespace kestra
