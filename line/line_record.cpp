/*
 * Turns the bytes and readings of a session into lines that a second thread appends to a file.
 * open() opens the file and writes its header first, so an object exists only for a file that has
 * taken a write; the constructor then starts the writer. sent(), received() and reading() add
 * stamped entries to pending_ under mutex_, and writeOut() swaps that vector for an empty one and
 * writes it with the lock released. The destructor sets ending_, wakes the writer and joins it
 * before closing the file.
 */
#include "line/line_record.h"

#include "record/record_clock.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestra {

namespace {

// How often the writer wakes to write what has been stamped; a crash loses
// at most this much of the record.
constexpr auto WriteInterval = std::chrono::milliseconds(200);

} // namespace

std::unique_ptr<LineRecord> LineRecord::open(const QString& path, QString* reason)
{
    const QByteArray local = path.toLocal8Bit();
    std::FILE* file = path.isEmpty() ? nullptr : std::fopen(local.constData(), "a");
    // Kept at once, before other calls can change errno. An empty path never reaches fopen and is
    // reported as ENOENT.
    const int error = path.isEmpty() ? ENOENT : errno;
    if (file) {
        const QByteArray opened = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
        const std::string header =
            record::commentLine(QStringLiteral("kestra line record, pid %1, opened %2; rx = to the drive, tx = from "
                                               "the drive")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QString::fromLatin1(opened))
                                    .toStdString()) +
            '\n';
        // The flush brings a full disk to light here: fputs alone may only fill the stream's
        // buffer.
        const bool headed = std::fputs(header.c_str(), file) >= 0 && std::fflush(file) == 0;
        if (headed)
            return std::unique_ptr<LineRecord>(new LineRecord(path, file));
        const int writeError = errno;
        std::fclose(file);
        if (reason)
            *reason = QStringLiteral("Cannot write the line record %1: %2. The program runs on without a record.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(writeError)));
        return nullptr;
    }
    if (reason)
        *reason = QStringLiteral("Cannot open the line record %1: %2. The program runs on without a record.")
                      .arg(path.isEmpty() ? QStringLiteral("(empty name)") : path,
                           QString::fromLocal8Bit(std::strerror(error)));
    return nullptr;
}

LineRecord::LineRecord(QString path, std::FILE* file) : path_(std::move(path)), file_(file)
{
    pending_.reserve(4096);
    writer_ = std::thread([this] { writeOut(); });
}

LineRecord::~LineRecord()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    writer_.join();
    std::fclose(file_);
}

void LineRecord::sent(std::uint8_t byte)
{
    // Stamped before the lock is taken, so waiting for the mutex does not shift the time.
    const std::int64_t us = record::monotonicMicroseconds();
    std::lock_guard lock(mutex_);
    pending_.push_back(record::ByteLine{us, true, byte});
}

void LineRecord::received(const QByteArray& bytes, std::chrono::steady_clock::time_point arrivedAt)
{
    // One stamp serves the whole block; the bytes keep their order by their place in pending_.
    const std::int64_t us = record::monotonicMicroseconds(arrivedAt);
    std::lock_guard lock(mutex_);
    for (const char c : bytes)
        pending_.push_back(record::ByteLine{us, false, static_cast<std::uint8_t>(c)});
}

void LineRecord::reading(int address, int reading)
{
    const std::int64_t us = record::monotonicMicroseconds();
    std::lock_guard lock(mutex_);
    pending_.push_back(record::ReadingLine{us, address, reading});
}

void LineRecord::writeOut()
{
    std::vector<record::Line> batch;
    batch.reserve(4096);
    std::unique_lock lock(mutex_);
    for (;;) {
        // New entries do not wake the writer; only the interval running out or ending_ does.
        wake_.wait_for(lock, WriteInterval, [this] { return ending_; });
        // Read under the same lock as the swap, so when it is true this batch holds all that was
        // queued before the destructor set ending_.
        const bool last = ending_;
        // Both vectors keep their capacity as they trade places, so appending seldom allocates
        // while the lock is held.
        batch.swap(pending_);
        lock.unlock();
        writeLines(batch);
        batch.clear();
        if (last)
            return;
        lock.lock();
    }
}

void LineRecord::writeLines(const std::vector<record::Line>& lines)
{
    // Only the writer thread uses writeFailed_, so it needs no lock. After a failure batches are
    // still swapped out and dropped, which keeps pending_ from growing.
    if (lines.empty() || writeFailed_)
        return;
    std::string text;
    for (const record::Line& line : lines)
        text += record::formatLine(line) + '\n';
    std::fputs(text.c_str(), file_);
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        writeFailed_ = true;
        std::fprintf(stderr, "kestra: the line record %s could not be written (%s); it ends here.\n",
                     path_.toLocal8Bit().constData(), std::strerror(errno));
    }
}

} // namespace kestra
