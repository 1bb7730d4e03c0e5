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

 private:
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Whole-text number parsing; false on junk or out of range.
bool ParseInt(const std::string& text, long min, long max, long& out);
bool ParseDouble(const std::string& text, double min, double max, double& out);

int Usage(const char* text, int code);

}  // namespace q91tool
