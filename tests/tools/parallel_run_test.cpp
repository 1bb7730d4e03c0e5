// Conversions spread by GNU parallel over local job slots give the serial conversion's files, and
// a second run with the manifest resumes: only the input whose output is missing is converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace {

// getline drops each newline and adds no empty entry after a final one, so the size of the result
// is the number of manifest lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Finds a value by text search, without a JSON parser. The key includes its closing quote and
// colon, so "output" can't match "output_size". There must be no space after the colon, and a
// quoted value must hold no escaped quote. A missing name gives an empty string.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  size_t from = at + key.size();
  if (line[from] == '"') return line.substr(from + 1, line.find('"', from + 1) - from - 1);
  // A bare value runs to the next comma or closing brace: "records":4, gives 4.
  return line.substr(from, line.find_first_of(",}", from) - from);
}

TEST(ParallelConversion, LocalJobsMatchTheSerialRunAndAResumedRunSkipsFinishedFiles) {
  orvolt::test::WorkDir dir;
  // command is a shell builtin, so the check has to go through sh.
  if (orvolt::test::RunCommand(dir, "/bin/sh", "-c 'command -v parallel'").status != 0)
    GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::string inputs;
  for (size_t i = 0; i < names.size(); ++i) {
    // Each input gets a seed of its own, 1 to 4, so that outputs swapped between jobs can be told
    // apart.
    const auto gen = orvolt::test::RunCommand(
        dir, Q91TOOL_PATH,
        "gen -o " + names[i] + ".Q91 --pings 4 --seabed 12 --seed " + std::to_string(i + 1));
    ASSERT_EQ(gen.status, 0) << gen.err;
    inputs += " " + names[i] + ".Q91";
  }
  ASSERT_EQ(orvolt::test::RunCommand(dir, Q91TOOL_PATH, "convert --kind p" + inputs).status, 0);
  std::map<std::string, std::string> serial;
  for (const std::string& n : names) {
    serial[n] = orvolt::test::ReadBytes(dir.File(n + ".Q9P"));
    ASSERT_FALSE(serial[n].empty());
    // With the serial outputs gone, the files compared below can only come from the parallel run.
    std::filesystem::remove(dir.File(n + ".Q9P"));
  }

  // Each job gets one input in place of {}, with two jobs at a time. Both runs use this same
  // string, so what differs between them is the files on disk.
  const std::string job = std::string("parallel --will-cite -j 2 ") + Q91TOOL_PATH +
                          " convert --kind p --manifest manifest.jsonl --skip-done {} :::" + inputs;
  const auto first = orvolt::test::RunCommand(dir, "/usr/bin/env", job);
  ASSERT_EQ(first.status, 0) << first.err;
  for (const std::string& n : names) EXPECT_EQ(orvolt::test::ReadBytes(dir.File(n + ".Q9P")), serial[n]) << n;
  std::vector<std::string> lines = Lines(orvolt::test::ReadBytes(dir.File("manifest.jsonl")));
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) {
    EXPECT_EQ(Field(line, "status"), "ok") << line;
    EXPECT_EQ(Field(line, "records"), "4") << line;
    EXPECT_EQ(Field(line, "skipped"), "0") << line;
    const std::string output = Field(line, "output");
    // Size and checksum are computed again from the file itself; sha256sum prints 64 hex digits
    // before the name.
    EXPECT_EQ(Field(line, "output_size"), std::to_string(std::filesystem::file_size(dir.File(output))));
    const auto sum = orvolt::test::RunCommand(dir, "/usr/bin/sha256sum", output);
    EXPECT_EQ(Field(line, "sha256"), sum.out.substr(0, 64)) << output;
  }

  // An interrupted run: c's output never came back. The next run converts c alone.
  std::filesystem::remove(dir.File("c.Q9P"));
  const auto second = orvolt::test::RunCommand(dir, "/usr/bin/env", job);
  ASSERT_EQ(second.status, 0) << second.err;
  lines = Lines(orvolt::test::ReadBytes(dir.File("manifest.jsonl")));
  // The second run appends to the manifest: four old lines and four new ones, at indexes 4 to 7.
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 4; i < 8; ++i) {
    // Jobs may finish in any order, so a line is recognised by its input and not by its position.
    const bool redone = Field(lines[i], "input") == "c.Q91";
    EXPECT_EQ(Field(lines[i], "status"), redone ? "ok" : "skipped") << lines[i];
  }
  EXPECT_EQ(orvolt::test::ReadBytes(dir.File("c.Q9P")), serial["c"]);
}

}  // namespace
