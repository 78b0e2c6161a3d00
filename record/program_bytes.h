#pragma once
#include <cstdint>

// What each byte the program sent is, told from the bytes before it, as
// every reader of a record tells it: a write is a command byte (the address
// plus WriteCommandOffset) and then its value byte, whatever that value is;
// a read is the address itself, 0 to AddressCount - 1; any other byte is
// neither.
namespace kestra::record {

inline constexpr int AddressCount = 64;
inline constexpr int WriteCommandOffset = 192;

struct ProgramByte {
    enum class Role : std::uint8_t { Read, WriteCommand, WriteValue, Other };
    Role role;
    int address; // the register read or written; -1 for Other
};

class ProgramBytes {
public:
    // The role of the program's next byte.
    ProgramByte next(std::uint8_t byte)
    {
        if (pendingWrite_ >= 0) {
            const int address = pendingWrite_;
            pendingWrite_ = -1;
            return {ProgramByte::Role::WriteValue, address};
        }
        if (byte >= WriteCommandOffset) {
            pendingWrite_ = byte - WriteCommandOffset;
            return {ProgramByte::Role::WriteCommand, pendingWrite_};
        }
        if (byte < AddressCount)
            return {ProgramByte::Role::Read, byte};
        return {ProgramByte::Role::Other, -1};
    }

    // The last byte was a write's command byte: its value byte is still to come.
    bool awaitingValue() const { return pendingWrite_ >= 0; }

private:
    int pendingWrite_ = -1;
};

} // namespace kestra::record
