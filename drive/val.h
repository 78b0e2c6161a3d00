#pragma once
#include <string_view>

namespace kestra {

// The number at the start of a text, as a real number; 0 when the text does
// not begin with one. Leading blanks and tabs are skipped, then an optional
// sign, digits with an optional decimal point ("." whatever the locale) and
// an optional exponent (E or e, optional sign, digits). Whatever follows is
// ignored. A magnitude beyond double range gives the largest finite double of
// that sign, so callers never see infinity or NaN.
double Val(std::string_view text);

// Whether the text begins with a number as Val reads it (after blanks and
// tabs, an optional sign, then a digit, or a decimal point and a digit);
// Val of a text that does not is 0 without anyone having typed a 0.
bool BeginsWithNumber(std::string_view text);

} // namespace kestra
