#pragma once
#include "drive/integer.h"

#include <string_view>
#include <variant>

namespace kestra {

// What the operator typed into the panel's address and data boxes, as the
// line can carry it: the number at the start of each text (Val), rounded to
// an Integer with halves to even, an address 0 to 63 and a value 0 to 255.
// A text without a number (a hexadecimal "0x18" counts as none) is refused in
// either box: Val would make it 0, and
// register 0 or a value of 0 is nothing the operator typed (a write of 0 can
// switch the drive off).
struct TypedWrite {
    Integer address;
    Integer value;
};

enum class TypedRefusal {
    Address,    // no register 0 to 63
    Value,      // no value 0 to 255
    NotANumber, // the data box holds no number: a write of 0 would be a value nobody typed
};

// The register an RD or WR addresses: refused as Address when the text holds
// no number or none from 0 to 63.
std::variant<Integer, TypedRefusal> typedAddress(std::string_view addressText);

std::variant<TypedWrite, TypedRefusal> typedWrite(std::string_view addressText, std::string_view dataText);

} // namespace kestra
