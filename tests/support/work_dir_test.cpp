/*
 * Checks the settings file a WorkDir writes, with given and with default addresses, and that the
 * directory's life ends with the object.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/work_dir.h"

namespace orvolt::test {
namespace {

TEST(WorkDir, HoldsLoopbackSettingsAndIsRemoved) {
  std::filesystem::path where;
  {
    // The inner block ends the object's life before the directory is looked for.
    WorkDir dir({.sonar_address = "127.0.0.5", .output_address = "127.0.0.6", .extra_settings = "Range=3\n"});
    where = dir.Path();
    std::ifstream ini(dir.IniPath());
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_EQ(text.str(), "[Settings]\nIPAddress_Sonar1=127.0.0.5\nIPAddress_Output1=127.0.0.6\nRange=3\n");
    // An extra file makes the removal cover more than the settings file.
    std::ofstream(dir.File("left.Q91")) << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(WorkDir, DefaultsAreLoopback) {
  WorkDir a, b;
  // Both objects are alive here, so their directories must differ.
  EXPECT_NE(a.Path(), b.Path());
  std::ifstream ini(a.IniPath());
  std::string line;
  while (std::getline(ini, line)) {
    if (line.rfind("IPAddress_", 0) == 0) {
      EXPECT_NE(line.find("=127."), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace orvolt::test
