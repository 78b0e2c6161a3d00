#include "simulator/firmware_port.h"

namespace kestra::sim {

std::optional<FirmwarePort::ReadTaken> FirmwarePort::receive(std::uint8_t byte, std::int64_t receivedUs)
{
    if (!model_.responsive()) {
        // Restarting: nothing is answered, and a read counts as one the drive sent nothing for.
        const bool wasValue = pendingWrite_.has_value();
        pendingWrite_.reset();
        if (!wasValue && byte < 64)
            return ReadTaken{byte, -1};
        return std::nullopt;
    }
    // Tested before the ranges, because a value may be any byte: 203 then 50 writes 50 to register
    // 203 - 192 = 11, and that 50 is not a read.
    if (pendingWrite_) {
        model_.write(*pendingWrite_, byte);
        pendingWrite_.reset();
        echo(byte, receivedUs);
    } else if (byte >= 192) {
        pendingWrite_ = byte - 192;
        echo(byte, receivedUs);
    } else if (byte < 64) {
        return ReadTaken{byte, answerRead(byte, receivedUs)};
    }
    // 64 to 191 mean nothing to the firmware.
    return std::nullopt;
}

void FirmwarePort::echo(std::uint8_t byte, std::int64_t receivedUs)
{
    if (faults.echoWrites)
        line_.fromDrive(receivedUs + faults.echoDelayMs * 1000LL, byte);
}

int FirmwarePort::nextLatencyMs()
{
    const auto& steps = faults.latencySchedule;
    // With steps (2, 3) and (1, 30), two reads get 3 ms, the third 30 ms and later ones the final
    // latency. A step with count 0 is skipped.
    while (scheduleStep_ < steps.size() && scheduleUsed_ >= steps[scheduleStep_].first) {
        ++scheduleStep_;
        scheduleUsed_ = 0;
    }
    if (scheduleStep_ < steps.size()) {
        ++scheduleUsed_;
        return steps[scheduleStep_].second;
    }
    return faults.latencyAfterSchedule.value_or(latencyMs);
}

std::int64_t FirmwarePort::latencyUs()
{
    // The schedule counts every read, so it goes on where it was once the spread is off.
    const std::int64_t us = nextLatencyMs() * 1000LL;
    if (faults.spreadMaxMs <= 0)
        return us;
    std::uniform_int_distribution<std::int64_t> spread(faults.spreadMinMs * 1000LL, faults.spreadMaxMs * 1000LL);
    return spread(random_);
}

int FirmwarePort::answerRead(int address, std::int64_t receivedUs)
{
    ++readsSeen_;
    const std::int64_t latency = latencyUs();
    const bool outlier = faults.outlierEveryNth > 0 && ++outlierCount_ % faults.outlierEveryNth == 0;
    const bool repeat = faults.repeatEveryNth > 0 && ++repeatCount_ % faults.repeatEveryNth == 0;
    if (faults.silent || (faults.silentEveryNth > 0 && readsSeen_ % faults.silentEveryNth == 0))
        return -1;
    // A busy firmware still sending (or yet to send) an earlier answer drops the request.
    if (faults.busy && line_.driveDoneUs().value_or(receivedUs) > receivedUs)
        return -1;
    const std::uint8_t value = model_.read(address);
    const std::int64_t start = receivedUs + latency + (faults.lateMs + (outlier ? faults.outlierMs : 0)) * 1000LL;
    line_.fromDrive(start, value);
    std::int64_t last = start; // the answer's last byte's earliest start
    if (faults.doubleAnswer) {
        last = faults.doubleGapMs > 0 ? start + ByteLine::ByteUs + faults.doubleGapMs * 1000LL : start;
        line_.fromDrive(last, value);
    }
    // The copy is the drive's own byte: it keeps its place among the drive's
    // bytes, so an answer queued after it waits for it (or, busy, is lost).
    if (repeat)
        line_.fromDrive(last + ByteLine::ByteUs + faults.repeatMs * 1000LL, value);
    return value;
}

} // namespace kestra::sim
