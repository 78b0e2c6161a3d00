#pragma once
#include <QString>

#include <vector>

namespace kestra {

// What "About KESTRA" tells: the program's version, the device behind each
// port and which one the drive is on, and the line record if one is kept.
struct AboutFacts {
    struct Port {
        int comPort;
        QString device;
        bool inUse;
    };
    QString version;
    std::vector<Port> ports;
    QString lineRecord; // empty: none kept
};

inline const QString AboutTitle = QStringLiteral("About KESTRA");

QString aboutText(const AboutFacts& facts);

} // namespace kestra
