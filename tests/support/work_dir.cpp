/*
 * Creates a uniquely named directory under the system's temporary path, writes the settings file
 * into it, and deletes the whole tree on destruction.
 */
#include "support/work_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orvolt::test {

WorkDir::WorkDir(const WorkDirOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvolt-test-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so path_ is taken only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
  std::ofstream ini(IniPath());
  ini << "[Settings]\n"
      << "IPAddress_Sonar1=" << options.sonar_address << "\n"
      << "IPAddress_Output1=" << options.output_address << "\n"
      << options.extra_settings;
  if (!ini) throw std::runtime_error("cannot write " + IniPath().string());
}

WorkDir::~WorkDir() {
  // With an error code remove_all reports failures there instead of throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvolt::test
