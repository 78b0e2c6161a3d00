#include "line/line_record.h"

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

// steady_clock is CLOCK_MONOTONIC on Linux, the clock of the simulator's trace.
std::int64_t monotonicUs(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

} // namespace

std::unique_ptr<LineRecord> LineRecord::open(const QString& path, QString* reason)
{
    const QByteArray local = path.toLocal8Bit();
    std::FILE* file = path.isEmpty() ? nullptr : std::fopen(local.constData(), "a");
    const int error = path.isEmpty() ? ENOENT : errno;
    if (file) {
        const QByteArray opened = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
        const bool headed =
            std::fprintf(file, "# kestra line record, pid %d, opened %s; rx = to the drive, tx = from the drive\n",
                         static_cast<int>(QCoreApplication::applicationPid()), opened.constData()) > 0 &&
            std::fflush(file) == 0;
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
    const std::int64_t us = monotonicUs(std::chrono::steady_clock::now());
    std::lock_guard lock(mutex_);
    pending_.push_back({us, Entry::Kind::ToDrive, byte});
}

void LineRecord::received(const QByteArray& bytes, std::chrono::steady_clock::time_point arrivedAt)
{
    const std::int64_t us = monotonicUs(arrivedAt);
    std::lock_guard lock(mutex_);
    for (const char c : bytes)
        pending_.push_back({us, Entry::Kind::FromDrive, static_cast<std::uint8_t>(c)});
}

void LineRecord::reading(int address, int reading)
{
    const std::int64_t us = monotonicUs(std::chrono::steady_clock::now());
    std::lock_guard lock(mutex_);
    pending_.push_back(
        {us, Entry::Kind::Reading, static_cast<std::uint8_t>(address), static_cast<std::int16_t>(reading)});
}

void LineRecord::writeOut()
{
    std::vector<Entry> batch;
    batch.reserve(4096);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, WriteInterval, [this] { return ending_; });
        const bool last = ending_;
        batch.swap(pending_);
        lock.unlock();
        writeEntries(batch);
        batch.clear();
        if (last)
            return;
        lock.lock();
    }
}

void LineRecord::writeEntries(const std::vector<Entry>& entries)
{
    if (entries.empty() || writeFailed_)
        return;
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::Reading)
            std::fprintf(file_, "%lld rd %u %d\n", static_cast<long long>(e.us), static_cast<unsigned>(e.byte),
                         static_cast<int>(e.reading));
        else
            std::fprintf(file_, "%lld %s %u\n", static_cast<long long>(e.us),
                         e.kind == Entry::Kind::ToDrive ? "rx" : "tx", static_cast<unsigned>(e.byte));
    }
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        writeFailed_ = true;
        std::fprintf(stderr, "kestra: the line record %s could not be written (%s); it ends here.\n",
                     path_.toLocal8Bit().constData(), std::strerror(errno));
    }
}

} // namespace kestra
