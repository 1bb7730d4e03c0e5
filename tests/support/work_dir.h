// A fresh temporary working directory for a test that starts the program or a tool, holding an
// Orvolt.INI whose head and output addresses are loopback, so nothing is ever sent to the
// addresses meant for use at sea. Removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvolt::test {

struct WorkDirOptions {
  std::string sonar_address = "127.0.0.2";
  std::string output_address = "127.0.0.3";
  std::string extra_settings;  // further "Key=Value" lines of the [Settings] section
};

class WorkDir {
 public:
  explicit WorkDir(const WorkDirOptions& options = {});
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }
  std::filesystem::path IniPath() const { return File("Orvolt.INI"); }

 private:
  std::filesystem::path path_;
};

}  // namespace orvolt::test
