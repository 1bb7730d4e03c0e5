/*
 * Splits a command line into named options and positional words, and gives the commands shared
 * number parsing, usage messages and the check of an input file. The Args constructor does not
 * stop at a mistake: it records it, and a command asks UsageProblem with its list of known names
 * before it uses the values. The parsing functions leave their output alone on failure, so a
 * caller can set a default first.
 */
#include "args.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "datafiles/sonar_input.h"
#include "platform/program_options.h"

namespace q91tool {

// An option is "--" with at least one more character, or a dash and a single letter. So "-", "--",
// "-5" and "-j4" are positional, while "-j 4" is option j with value 4.
Args::Args(int argc, char** argv, const std::vector<std::string>& flags) {
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    const bool long_option = a.size() > 2 && a.compare(0, 2, "--") == 0;
    const bool short_option = a.size() == 2 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]));
    if (!long_option && !short_option) {
      positional_.push_back(a);
      continue;
    }
    a = a.substr(long_option ? 2 : 1);
    // "--kind=p" splits at the first '=', so the value may hold further ones.
    const size_t eq = a.find('=');
    if (eq != std::string::npos) {
      values_.emplace(a.substr(0, eq), a.substr(eq + 1));
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      values_.emplace(a, "");
    } else if (i + 1 < argc) {
      // The next word is taken as the value whatever it looks like, even with a leading dash. An
      // option without a value must therefore be in flags, or it swallows the word after it.
      values_.emplace(a, argv[++i]);
    } else {
      error_ = "option --" + a + " needs a value";
      missing_value_ = a;
    }
  }
}

std::optional<std::string> Args::Get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Args::All(const std::string& name) const {
  std::vector<std::string> out;
  // Values under the same name come back in command-line order, as a multimap keeps insertion
  // order among equal keys.
  for (auto [it, end] = values_.equal_range(name); it != end; ++it) out.push_back(it->second);
  return out;
}

std::vector<std::string> Args::Unknown(const std::vector<std::string>& known) const {
  std::vector<std::string> out;
  for (const auto& [name, value] : values_)
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  return out;
}

std::string Args::UsageProblem(const std::vector<std::string>& known) const {
  const auto is_known = [&](const std::string& name) {
    return std::find(known.begin(), known.end(), name) != known.end();
  };
  // The option without a value was never stored in values_, so it is checked on its own. A
  // mistyped last option is thus called unknown, not said to need a value.
  if (!missing_value_.empty() && !is_known(missing_value_)) return "unknown option --" + missing_value_;
  for (const auto& [name, value] : values_)
    if (!is_known(name)) return "unknown option --" + name;
  return error_;
}

bool ParseInt(const std::string& text, long min, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 also accepts hexadecimal and octal: "0x10" is 16 and "010" is 8. Overflow shows in
  // errno, which is why it is cleared first.
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseDouble(const std::string& text, double min, double max, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // isfinite is needed for "nan", which passes both range comparisons.
  if (errno != 0 || *end != 0 || !std::isfinite(v) || v < min || v > max) return false;
  out = v;
  return true;
}

int Usage(const char* text, int code) {
  std::fputs(text, code == 0 ? stdout : stderr);
  return code;
}

}  // namespace q91tool

namespace q91tool {

std::string CheckInput(const std::string& verb, const std::string& path, bool* damaged) {
  const orvolt::SonarInput input = orvolt::CheckSonarInput(path);
  const std::string damage = orvolt::SonarInputDamage(input);
  const std::string& line = input.problem.empty() ? damage : input.problem;
  if (!line.empty()) std::fprintf(stderr, "q91tool %s: %s: %s\n", verb.c_str(), path.c_str(), line.c_str());
  // Damage counts only for a file that can be played; a refused file is reported by the returned
  // reason alone.
  if (damaged != nullptr) *damaged = input.problem.empty() && !damage.empty();
  return input.problem;
}

int UsageError(const std::string& verb, const std::string& message) {
  return orvolt::UsageError("q91tool " + verb, message);
}

}  // namespace q91tool
