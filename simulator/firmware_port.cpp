#include "simulator/firmware_port.h"

namespace kestra::sim {

void FirmwarePort::receive(std::uint8_t byte, std::int64_t receivedUs) {
    if (!model_.responsive()) {
        pendingWrite_.reset();
        return;
    }
    if (pendingWrite_) {
        model_.write(*pendingWrite_, byte);
        pendingWrite_.reset();
        if (faults.echoWrites) line_.fromDrive(receivedUs, byte);
    } else if (byte >= 192) {
        pendingWrite_ = byte - 192;
        if (faults.echoWrites) line_.fromDrive(receivedUs, byte);
    } else if (byte < 64) {
        answerRead(byte, receivedUs);
    }
    // 64 to 191 mean nothing to the firmware.
}

void FirmwarePort::answerRead(int address, std::int64_t receivedUs) {
    ++readsSeen_;
    if (faults.silent || (faults.silentEveryNth > 0 && readsSeen_ % faults.silentEveryNth == 0)) return;
    const std::uint8_t value = model_.read(address);
    const std::int64_t start = receivedUs + (latencyMs + faults.lateMs) * 1000LL;
    line_.fromDrive(start, value);
    if (faults.doubleAnswer) line_.fromDrive(start, value);
}

} // namespace kestra::sim
