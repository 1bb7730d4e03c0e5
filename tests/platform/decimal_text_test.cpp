/*
 * Checks how decimal text is read into numbers and how numbers are written back as text. The
 * reading tests walk tables that pair a string with its exact result, so signs, trailing junk,
 * overflow and empty input each have a row. Formatting has no table of results: each value also
 * goes through snprintf with an equivalent format, and the two strings must be equal.
 */
#include "platform/decimal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace orvolt {
namespace {

TEST(DecimalText, ParseLeadingLongIsAtolOnA32BitLong) {
  // The negative limit is spelt -2147483647L - 1 because 2147483648 does not fit a 32-bit long
  // before the minus applies.
  const std::vector<std::pair<std::string, long>> cases = {
      {"", 0},
      {"12", 12},
      {"  -7x", -7},
      {"\t+5", 5},
      {"--5", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"abc", 0},
      {"3.9", 3},
      {"1e3", 1},
      {"0x10", 0},
      {" 12 34", 12},
      {"007", 7},
      {"2147483647", 2147483647L},
      {"2147483648", 2147483647L},
      {"-2147483648", -2147483647L - 1},
      {"-2147483649", -2147483647L - 1},
      {"4294967301", 2147483647L},  // must not wrap round to 5
      {"99999999999999999999999", 2147483647L},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseLeadingLong(text), expected) << '"' << text << '"';
}

TEST(DecimalText, ParseLeadingDoubleIsAtofWithoutLocale) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"1500.0", 1500.0},
      {" -2.5e1x", -25.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"+3", 3.0},
      {"--3", 0.0},
      {"abc", 0.0},
      {"", 0.0},
      {"1,5", 1.0},  // the decimal point is always '.'
      {"1490.5 m/s", 1490.5},
      {"0x10", 0.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1" + std::string(400, '0'), std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"inf", std::numeric_limits<double>::infinity()},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseLeadingDouble(text), expected) << '"' << text << '"';
  // NaN is unequal even to itself, so it cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(ParseLeadingDouble("nan")));
}

TEST(DecimalText, ToSingleSaturatesToInfinity) {
  EXPECT_EQ(ToSingle(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(0.1), 0.1f);
  EXPECT_EQ(ToSingle(double(std::numeric_limits<float>::max())), std::numeric_limits<float>::max());
}

TEST(DecimalText, FormatFixedMatchesPrintf) {
  struct Format {
    const char* printf_format;
    int width;
    int precision;
    bool zero_pad;
  };
  const Format formats[] = {
      {"%f", 0, 6, false}, {"%06.1f", 6, 1, true}, {"%4.2f", 4, 2, false}, {"%3.1f", 3, 1, false}};
  // 0.125 and 12.25 are stored exactly, so to two and one decimals they are true ties; 2.675 is
  // stored just below its text, and -0.04 to one decimal keeps its sign as "-0.0".
  const double values[] = {0.0,   -0.0,    1500.0, 1487.25,      -5.0,  double(0.1f), 0.125, 2.675,
                           12.25, -179.95, 1e20,   double(3.0f), 99.95, 0.05,         -0.04, 6000.0};
  for (const Format& f : formats) {
    for (double v : values) {
      // The longest result is 1e20 under %f: 28 characters.
      char expected[128];
      std::snprintf(expected, sizeof expected, f.printf_format, v);
      EXPECT_EQ(FormatFixed(v, f.width, f.precision, f.zero_pad), expected) << f.printf_format << " of " << v;
    }
  }
}

}  // namespace
}  // namespace orvolt
