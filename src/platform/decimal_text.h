// Decimal text to and from numbers with the C runtime's atol, atof and "%w.pf" behaviour, but
// independent of the process locale: the toolkit may switch LC_NUMERIC to a locale whose decimal
// point is a comma, and the settings file must read and write the same text in every locale.
#pragma once

#include <string>
#include <string_view>

namespace orvolt {

// atol as on a 32-bit long: leading blanks skipped, an optional sign, the digits up to the first
// non-digit; text without a leading number gives 0; a value beyond the 32-bit range gives the
// nearest limit.
long ParseLeadingLong(std::string_view text);

// atof: leading blanks, an optional sign, then the longest decimal number (digits, point,
// exponent) or "inf", "infinity", "nan"; text without one gives 0. Overflow gives +-inf,
// underflow 0.
double ParseLeadingDouble(std::string_view text);

// A double converted to single precision as the hardware does it: beyond the float range +-inf
// (converting such a value directly is undefined behaviour in C++).
float ToSingle(double value);

// printf "%<width>.<precision>f", or "%0<width>.<precision>f" when zero_pad, in the C locale.
std::string FormatFixed(double value, int width, int precision, bool zero_pad);

}  // namespace orvolt
