/*
 * Turns the text of an address and a data field into integers within a register's ranges, or into
 * the reason for refusing them. A write checks its address first, so when both texts are bad the
 * address is the one reported.
 */
#include "link/typed_register.h"

#include "link/val.h"

namespace kestra {

std::variant<Integer, TypedRefusal> typedAddress(std::string_view addressText)
{
    if (!BeginsWithNumber(addressText))
        return TypedRefusal::Address;
    // A number no Integer can carry is refused like any other out of range.
    const auto address = toInteger(Val(addressText));
    if (!address || *address < 0 || *address > 63)
        return TypedRefusal::Address;
    return *address;
}

std::variant<TypedWrite, TypedRefusal> typedWrite(std::string_view addressText, std::string_view dataText)
{
    const auto address = typedAddress(addressText);
    if (const auto* refusal = std::get_if<TypedRefusal>(&address))
        return *refusal;
    // Data has two refusals: text that fails this check gives NotANumber, a number such as 256
    // gives Value.
    if (!BeginsWithNumber(dataText))
        return TypedRefusal::NotANumber;
    const auto value = toInteger(Val(dataText));
    if (!value || *value < 0 || *value > 255)
        return TypedRefusal::Value;
    return TypedWrite{std::get<Integer>(address), *value};
}

} // namespace kestra
