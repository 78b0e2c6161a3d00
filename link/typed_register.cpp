#include "link/typed_register.h"

#include "link/val.h"

namespace kestra {

std::variant<TypedWrite, TypedRefusal> typedWrite(std::string_view addressText, std::string_view dataText)
{
    // A number no Integer can carry is refused like any other out of range.
    const auto address = toInteger(Val(addressText));
    if (!address || *address < 0 || *address > 63)
        return TypedRefusal::Address;
    if (!BeginsWithNumber(dataText))
        return TypedRefusal::NotANumber;
    const auto value = toInteger(Val(dataText));
    if (!value || *value < 0 || *value > 255)
        return TypedRefusal::Value;
    return TypedWrite{*address, *value};
}

} // namespace kestra
