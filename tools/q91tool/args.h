// A small command-line reader: "--name value" or "--name=value" options and positional words.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace q91tool {

class Args {
 public:
  // Options listed in flags take no value.
  Args(int argc, char** argv, const std::vector<std::string>& flags);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Get(const std::string& name) const;
  std::vector<std::string> All(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  // Names that are not in known (a typo should not be silently ignored).
  std::vector<std::string> Unknown(const std::vector<std::string>& known) const;
  const std::string& Error() const { return error_; }
  // The first usage error in words a user acts on: an option not in known ("unknown option
  // --frobnicate"), or one that needs a value and has none; empty when there is none.
  std::string UsageProblem(const std::vector<std::string>& known) const;

 private:
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
  std::string missing_value_;  // the option that ended the line without its value
};

// Whole-text number parsing; false on junk or out of range.
bool ParseInt(const std::string& text, long min, long max, long& out);
bool ParseDouble(const std::string& text, double min, double max, double& out);

int Usage(const char* text, int code);

// The input rule of every command (datafiles/sonar_input.h) with its messages: a file that cannot
// be played gives "q91tool VERB: FILE: reason" and returns the reason; a file taken with damage
// after its valid records gives "q91tool VERB: FILE: N bytes at offset X skipped ..." and sets
// *damaged. Returns an empty text for a file that is taken.
std::string CheckInput(const std::string& verb, const std::string& path, bool* damaged = nullptr);

// "q91tool VERB: message (see q91tool VERB --help)"; returns 2.
int UsageError(const std::string& verb, const std::string& message);

}  // namespace q91tool
