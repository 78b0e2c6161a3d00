#include "drive/typed_register.h"

#include "drive/val.h"

namespace kestra {

namespace {

// A number as the operator meant it: Val reads "0x18" as 0, which nobody typed.
bool holdsNumber(std::string_view text)
{
    if (!BeginsWithNumber(text))
        return false;
    const auto start = text.find_first_not_of(" \t+-");
    return !(start != std::string_view::npos && text.substr(start, 1) == "0" && text.size() > start + 1 &&
             (text[start + 1] == 'x' || text[start + 1] == 'X'));
}

} // namespace

std::variant<Integer, TypedRefusal> typedAddress(std::string_view addressText)
{
    if (!holdsNumber(addressText))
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
    if (!holdsNumber(dataText))
        return TypedRefusal::NotANumber;
    const auto value = toInteger(Val(dataText));
    if (!value || *value < 0 || *value > 255)
        return TypedRefusal::Value;
    return TypedWrite{std::get<Integer>(address), *value};
}

} // namespace kestra
