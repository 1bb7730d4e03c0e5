// The settings file's manual page against the loader and the writer: every key the program
// writes is documented and nothing else is, and each documented default, range and
// out-of-range replacement is what the program does.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>
#include <set>
#include <sstream>
#include <string>

#include "platform/profile_file.h"
#include "program.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

// One key's entry in the manual. lo and hi mean something only when ranged is set, and fallback
// only when has_fallback is set; a key without a range keeps their zeros.
struct DocumentedKey {
  std::string section;
  std::string type;  // integer, decimal or text
  std::string default_text;
  bool ranged = false;
  double lo = 0, hi = 0;
  bool odd_only = false;
  bool has_fallback = false;
  double fallback = 0;
};

// substr cuts the count to what the text holds, so a text shorter than the prefix compares unequal
// and does not throw.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "integer, 0 to 20, default 3, out of range: 3." (the range may also be "3 to 25, odd", "any
// value" or "not empty"; the replacement is absent for keys without a range).
bool ReadSpecLine(std::string line, DocumentedKey& k) {
  // The full stop has to go before the split, or it would end up in the last part and a default
  // would read as "3." instead of "3".
  if (line.empty() || line.back() != '.') return false;
  line.pop_back();
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    // The separator is a comma with a space. The example above gives four parts: "integer", "0 to
    // 20", "default 3" and "out of range: 3".
    const size_t comma = line.find(", ", at);
    parts.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 2;
  }
  size_t i = 0;
  // Three parts at least also make parts[i] valid for the "odd" test below, where i is 2.
  if (parts.size() < 3) return false;
  k.type = parts[i++];
  if (k.type != "integer" && k.type != "decimal" && k.type != "text") return false;
  const std::string& range = parts[i++];
  // For "3 to 25" the separator is found at 1, so lo is read from "3" and hi from position 5,
  // "25". std::stod throws if either side does not begin with a number.
  if (const size_t to = range.find(" to "); to != std::string::npos) {
    k.ranged = true;
    k.lo = std::stod(range.substr(0, to));
    k.hi = std::stod(range.substr(to + 4));
    if (parts[i] == "odd") k.odd_only = true, ++i;
  } else if (range != "any value" && range != "not empty") {
    return false;
  }
  // The bound is checked again because an "odd" part may have been the last one.
  if (i >= parts.size() || !StartsWith(parts[i], "default ")) return false;
  const std::string d = parts[i++].substr(8);
  k.default_text = d == "(empty)" ? "" : d;
  if (i < parts.size()) {
    if (!StartsWith(parts[i], "out of range: ")) return false;
    k.has_fallback = true;
    k.fallback = std::stod(parts[i++].substr(14));
  }
  // Parts left over make the line invalid, so an unexpected addition to the page is reported and
  // not silently ignored.
  return i == parts.size();
}

// Reads the KEYS section as pairs of lines: a ".B " line names a key and the next line gives its
// specification. The map is indexed by the key's name alone, the section being a field of the
// entry. A page that cannot be opened gives an empty map.
std::map<std::string, DocumentedKey> ReadManual() {
  std::ifstream in(SETTINGS_MANUAL);
  std::map<std::string, DocumentedKey> keys;
  const std::string filter_mark = " (in [Filter Settings])";
  std::string line, key;
  bool in_keys = false;
  while (std::getline(in, line)) {
    // Each ".SH" line decides anew, so the heading after KEYS ends the reading.
    if (StartsWith(line, ".SH")) in_keys = line == ".SH KEYS";
    if (!in_keys) continue;
    if (StartsWith(line, ".B ")) {
      key = line.substr(3);
      const bool filter = key.size() > filter_mark.size() &&
                          key.compare(key.size() - filter_mark.size(), filter_mark.size(), filter_mark) == 0;
      if (filter) key.resize(key.size() - filter_mark.size());
      keys[key].section = filter ? std::string(kFilterSettingsSection) : std::string(kSettingsSection);
      continue;
    }
    // An empty key means that the specification has been read already; the prose that follows it
    // is skipped up to the next ".B " line.
    if (key.empty()) continue;
    EXPECT_TRUE(ReadSpecLine(line, keys[key])) << key << ": the line after the key must give type, range "
                                               << "and default, not \"" << line << "\"";
    key.clear();
  }
  return keys;
}

// Loads a settings file holding the given [Settings] and [Filter Settings] lines, saves it
// again and returns the saved file.
ProfileDocument LoadAndSave(const std::string& settings_lines, const std::string& filter_lines = "") {
  test::WorkDir dir;
  test::WriteBytes(dir.IniPath(), "[Settings]\n" + settings_lines + "[Filter Settings]\n" + filter_lines);
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  // The defaults come before the file, so a key the file leaves out is saved with its default.
  LoadDefaults(*program);
  LoadSettings(*program);
  EXPECT_TRUE(SaveSettings(*program));
  return ProfileDocument(test::ReadBytes(dir.IniPath()));
}

std::string Saved(const ProfileDocument& doc, const std::string& section, const std::string& key) {
  return doc.GetString(section, key, "<absent>");
}

double Number(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

// Decimal keys are written with their own precision (two decimals at least).
::testing::AssertionResult SameValue(const DocumentedKey& k, const std::string& saved, double expected) {
  // Rounding to two decimals moves a value by up to 0.005, as when 0.125 is saved as 0.13; 0.006
  // lets that pass. Integers must match exactly.
  const double tolerance = k.type == "decimal" ? 0.006 : 0.0;
  if (std::fabs(Number(saved) - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "saved \"" << saved << "\", expected " << expected;
}

std::string Text(double v, const DocumentedKey& k) {
  std::ostringstream s;
  // The cast keeps large integers in plain digits; a stream prints a double of 1000000 as 1e+06.
  if (k.type == "integer")
    s << static_cast<long>(v);
  else
    s << v;
  return s.str();
}

TEST(SettingsManualTest, DocumentsExactlyTheKeysTheProgramWrites) {
  const auto manual = ReadManual();
  ASSERT_GT(manual.size(), 60u) << "the manual page was not found or not parsed: " << SETTINGS_MANUAL;
  test::WorkDir dir;
  // The device key is written only when set.
  test::WriteBytes(dir.IniPath(), "[Settings]\nComPortGPSDevice=/dev/ttyUSB0\n");
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  LoadDefaults(*program);
  LoadSettings(*program);
  ASSERT_TRUE(SaveSettings(*program));
  std::map<std::string, std::string> written;  // key -> section
  // The saved file is split by hand here because the test needs the list of keys in it, not the
  // value of a known key.
  std::istringstream lines(test::ReadBytes(dir.IniPath()));
  std::string line, section;
  while (std::getline(lines, line)) {
    // std::getline removes only the line feed. A carriage return left in place would turn the
    // section name into "Settings]".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[')
      section = line.substr(1, line.size() - 2);
    else if (const auto eq = line.find('='); eq != std::string::npos)
      written[line.substr(0, eq)] = section;
  }
  // The two loops compare the maps in both directions, and their checks do not stop the test, so
  // one run lists all the differences.
  for (const auto& [key, section_written] : written) {
    const auto doc = manual.find(key);
    if (doc == manual.end())
      ADD_FAILURE() << key << " is written but not documented";
    else
      EXPECT_EQ(doc->second.section, section_written) << key;
  }
  for (const auto& [key, doc] : manual) EXPECT_TRUE(written.count(key)) << key << " is documented but not written";
}

TEST(SettingsManualTest, DefaultsRangesAndReplacementsAreThePrograms) {
  const auto manual = ReadManual();
  ASSERT_GT(manual.size(), 60u);
  const ProfileDocument defaults = LoadAndSave("");
  for (const auto& [key, k] : manual) {
    SCOPED_TRACE(key);
    const bool filter = k.section == kFilterSettingsSection;
    // Runs a whole load and save with this key alone in its section and returns what was saved for
    // it.
    const auto with = [&](const std::string& value) {
      const std::string line = key + "=" + value + "\n";
      return Saved(filter ? LoadAndSave("", line) : LoadAndSave(line), k.section, key);
    };
    if (k.type == "text") {
      // An empty default is not compared, since such a key may be missing from the saved file, as
      // the device key is when unset.
      if (!k.default_text.empty()) {
        EXPECT_EQ(Saved(defaults, k.section, key), k.default_text);
      }
      continue;
    }
    EXPECT_TRUE(SameValue(k, Saved(defaults, k.section, key), Number(k.default_text))) << "default";
    // The pulse length follows the range in Head mode, as the page says.
    if (!k.ranged || key == "PulseLength") continue;
    EXPECT_TRUE(SameValue(k, with(Text(k.lo, k)), k.lo)) << "lowest value " << k.lo;
    EXPECT_TRUE(SameValue(k, with(Text(k.hi, k)), k.hi)) << "highest value " << k.hi;
    // This ends the whole test, not just this key, because the checks below need the fallback.
    ASSERT_TRUE(k.has_fallback) << "a ranged key names its out-of-range value";
    // For 0 to 20 the values tried are 21 and -1.
    EXPECT_TRUE(SameValue(k, with(Text(k.hi + 1, k)), k.fallback)) << "above the range";
    EXPECT_TRUE(SameValue(k, with(Text(k.lo - 1, k)), k.fallback)) << "below the range";
    // The lowest value is itself odd, so the next one is even yet inside the range: with 3 to 25,
    // 4 must be replaced for being even.
    if (k.odd_only) {
      EXPECT_TRUE(SameValue(k, with(Text(k.lo + 1, k)), k.fallback)) << "an even value";
    }
  }
}

}  // namespace
}  // namespace orvolt
