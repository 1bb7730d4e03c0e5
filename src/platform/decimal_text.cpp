/*
 * Converts between decimal text and numbers without consulting the process locale, with from_chars
 * and to_chars for doubles and a digit loop for integers. Both parsers strip blanks and the sign
 * through SkipBlanksAndSign and apply the sign at the end. MagnitudeOf serves only doubles that
 * are out of range.
 */
#include "platform/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvolt {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips leading blanks and one sign; false when a second sign follows (no number then).
bool SkipBlanksAndSign(std::string_view& text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  text.remove_prefix(i);
  // from_chars accepts a minus sign itself, so without this test "+-5" would parse as a number.
  return text.empty() || (text.front() != '+' && text.front() != '-');
}

// Decimal exponent of the leading digit of a matched number that did not fit a double: above 0
// it overflowed, else it underflowed.
long MagnitudeOf(std::string_view number) {
  long integer_digits = 0;
  long fraction_digits = 0;
  long lead = 0;  // 1-based position in the integer part, or minus the position in the fraction
  bool point = false;
  size_t i = 0;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    if (point)
      ++fraction_digits;
    else
      ++integer_digits;
    if (lead == 0 && c != '0') lead = point ? -fraction_digits : integer_digits;
  }
  if (lead == 0) return 0;
  // "123e400" has lead 1 of 3 integer digits, so 2 + 400 = 402; "0.001e-400" has lead -3, so -403.
  long magnitude = lead > 0 ? integer_digits - lead : lead;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    magnitude += ParseLeadingLong(number.substr(i + 1));
  return magnitude;
}

}  // namespace

long ParseLeadingLong(std::string_view text) {
  bool negative = false;
  if (!SkipBlanksAndSign(text, negative)) return 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    // Keeping one past the maximum leaves -2147483648 reachable, and clamping at each digit stops
    // long text from overflowing value.
    if (value > kMax + 1) value = kMax + 1;  // saturate; the sign decides the limit below
  }
  if (negative) value = -value;
  if (value > kMax) value = kMax;
  return long(value);
}

double ParseLeadingDouble(std::string_view text) {
  bool negative = false;
  if (!SkipBlanksAndSign(text, negative)) return 0.0;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::invalid_argument) return 0.0;
  // from_chars doesn't say which way the range was left, so the matched text decides between
  // infinity and 0.
  if (error == std::errc::result_out_of_range) {
    const std::string_view number(text.data(), size_t(end - text.data()));
    value = MagnitudeOf(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

float ToSingle(double value) {
  constexpr double kMax = double(std::numeric_limits<float>::max());
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return float(value);
}

std::string FormatFixed(double value, int width, int precision, bool zero_pad) {
  // The largest double has 309 integer digits, which leaves room for a sign, the point and 89
  // decimals.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string();
  if (int(text.size()) < width) {
    const size_t pad = size_t(width) - text.size();
    // Zeros go after a minus sign: -1.5 at width 6 and precision 1 becomes -001.5. Infinity and
    // NaN get blanks.
    if (zero_pad && std::isfinite(value))
      text.insert(text[0] == '-' ? 1 : 0, pad, '0');
    else
      text.insert(0, pad, ' ');
  }
  return text;
}

}  // namespace orvolt
