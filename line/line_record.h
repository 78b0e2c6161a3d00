#pragma once
#include "record/record_line.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestra {

// A record of every byte on the line, in the lines the drive simulator's
// trace is made of (record/record_line.h), so `kestra-drive-sim --check`
// reads it: one line a byte, "<us> <rx|tx> <byte>", rx for a byte sent to
// the drive, tx for a byte from it; and one line a read the program made,
// "<us> rd <register> <reading>" with the reading it took (0 to 255, or -1
// when it took none), after that read's rx line, so that
// `kestra-drive-sim --check RECORD --against TRACE` can pair each reading
// with what the drive sent for it.
//
// The line's thread only stamps a byte and keeps it in memory; a thread of
// the record's own writes the lines out a few times a second, so recording
// adds nothing to any wait. What is left is written when the record ends.
class LineRecord {
public:
    // Opens `path` for appending and writes a comment line that says who
    // records. nullptr, and the path and the reason in words, when it cannot.
    static std::unique_ptr<LineRecord> open(const QString& path, QString* reason);
    ~LineRecord();

    LineRecord(const LineRecord&) = delete;
    LineRecord& operator=(const LineRecord&) = delete;

    // A byte handed to the device, stamped now.
    void sent(std::uint8_t byte);
    // Bytes taken from the device at `arrivedAt`, the stamp the port gives
    // them for the answer windows too: call it as they arrive.
    void received(const QByteArray& bytes, std::chrono::steady_clock::time_point arrivedAt);
    // The reading a read of `address` took, stamped now.
    void reading(int address, int reading);

    const QString& path() const { return path_; }

private:
    LineRecord(QString path, std::FILE* file);
    void writeOut();
    void writeLines(const std::vector<record::Line>& lines);

    QString path_;
    std::FILE* file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<record::Line> pending_; // stamped, kept until written
    bool ending_ = false;
    bool writeFailed_ = false; // told once, on standard error
    std::thread writer_;
};

} // namespace kestra
