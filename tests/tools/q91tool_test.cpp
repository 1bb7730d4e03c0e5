/*
 * Runs q91tool as a separate process and checks its exit status, its printed text and the files it
 * leaves behind. Most tests let gen write a recording with known settings and then read it back
 * through dump, info or convert, so the subcommands check one another. Each test has its own work
 * directory and must generate its inputs before it reads them. The damage test also overwrites
 * bytes at fixed offsets, and the conversion test compares output with stored fingerprints, so
 * both depend on the exact record layout.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace {

using ToolRun = orvolt::test::CommandRun;

// Runs q91tool in the work directory with the given argument text.
ToolRun Tool(const orvolt::test::WorkDir& dir, const std::string& args) {
  return orvolt::test::RunCommand(dir, Q91TOOL_PATH, args);
}

// The JSON object of one record in a dump: the text between its braces.
std::string RecordObject(const std::string& json, int n) {
  // Finds brace number n, counting from 0. After the first pass the search starts one past the
  // previous brace, or find would return the same one again. This works only while record objects
  // are flat: a nested object would upset the count and end the text early.
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = json.find('{', at + (i ? 1 : 0));
    // With fewer than n + 1 objects the result is empty, which the caller can tell from a real
    // record.
    if (at == std::string::npos) return {};
  }
  return json.substr(at, json.find('}', at) - at + 1);
}

TEST(Q91Tool, GenThenDumpGivesBackEveryField) {
  orvolt::test::WorkDir dir;
  // The single quotes keep the leading space of the latitude and the inner spaces of both
  // positions, which are part of their 14 characters.
  const ToolRun gen = Tool(dir,
                       "gen -o survey.Q91 --type 56 --range-index 7 --gain 7 --pulse 250 --frequency 675 "
                       "--model-code 2 --variant 1 --model-coefficient 20 --xdcr 1 --range-offset 4 --pings 4 "
                       "--sound-velocity 1487.5 --tilt -12 --lat ' 12.34.56780 N' --lon '045.06.70890 W' "
                       "--speed 12.5 --course 45.5 --display-mode 1 --display-gain 40 --sonar-depth 3.25 "
                       "--ping-period 150 --start 2026-12-31T23:59:59.90 --frame-every 2 --target 10,20,80");
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_EQ(gen.out, "");
  // Four records of 16384 bytes and two frames of 54 + 32 * 24 * 3 = 2358 bytes make 70252 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.File("survey.Q91")), 4u * 16384u + 2u * (54u + 32u * 24u * 3u));

  const ToolRun dump = Tool(dir, "dump survey.Q91 --json");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // These fields are the same in all four records. Those that differ between records, the clock
  // and the frame fields, are checked one by one further down.
  const char* every[] = {
      "\"magic\": \"Q91\"", "\"size_code\": 11", "\"record_size\": 16384", "\"ping_buffer_size\": 16013",
      "\"xdcr\": 1", "\"display_mode\": 1", "\"gain\": 7", "\"tilt\": -12", "\"range_offset\": 4",
      "\"model_coefficient\": 20", "\"pulse\": 250", "\"sound_velocity\": 1487.5",
      "\"lat\": \" 12.34.56780 N\"", "\"lon\": \"045.06.70890 W\"", "\"speed\": 12.5", "\"course\": 45.5",
      "\"frequency\": 675", "\"pitch\": null", "\"roll\": null", "\"heading\": null", "\"ping_period\": 150",
      "\"display_gain\": 40", "\"sonar_depth\": 3.25", "\"type\": \"56\"", "\"head_range\": 50",
      "\"model_code\": 2", "\"variant\": 1", "\"sub_packet\": 15", "\"ping_valid\": true"};
  for (int r = 0; r < 4; ++r) {
    const std::string record = RecordObject(dump.out, r);
    ASSERT_FALSE(record.empty()) << "record " << r << " missing from\n" << dump.out;
    for (const char* field : every) EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
  }
  // The clock runs on by the ping period across the new year; frames follow records 1 and 3.
  EXPECT_NE(RecordObject(dump.out, 0).find("\"date\": \"31-DEC-2026\", \"time\": \"23:59:59\", \"hundredths\": \".90\""),
            std::string::npos);
  // 59.90 s plus 0.15 s is 60.05 s, which carries through minute, hour, day, month and year.
  EXPECT_NE(RecordObject(dump.out, 1).find("\"date\": \"01-JAN-2027\", \"time\": \"00:00:00\", \"hundredths\": \".05\""),
            std::string::npos);
  // The frame after record 1 appears twice: as the marker of the record before it and as the frame
  // size of the record after it. Record 0 has no frame before it, so its size is null.
  EXPECT_NE(RecordObject(dump.out, 1).find("\"frame_marker\": 2358"), std::string::npos);
  EXPECT_NE(RecordObject(dump.out, 0).find("\"frame_size\": null"), std::string::npos);
  EXPECT_NE(RecordObject(dump.out, 2).find("\"frame_size\": 2358"), std::string::npos);

  // Record numbers start at 0 and both ends of the range are included, so 2-2 prints one record.
  // The newline in the searched text keeps an index that merely begins with the same digit from
  // matching.
  const ToolRun some = Tool(dir, "dump survey.Q91 --records 2-2");
  ASSERT_EQ(some.status, 0);
  EXPECT_NE(some.out.find("index              2\n"), std::string::npos) << some.out;
  EXPECT_EQ(some.out.find("index              1\n"), std::string::npos);
  EXPECT_EQ(some.out.find("index              3\n"), std::string::npos);

  const ToolRun info = Tool(dir, "info survey.Q91");
  ASSERT_EQ(info.status, 0) << info.out;
  // Of the two frames written, the one after record 3 has no record behind it and is reported
  // apart. The last time is three periods after the start: 59.90 s + 0.45 s = 60.35 s.
  for (const char* line : {"records: 4 (0x56: 4)\n", "frames: 1 (one more after the last record, never played)\n", "time: 31-DEC-2026 23:59:59.90 .. 01-JAN-2027 00:00:00.35\n",
                           "head ranges (m): 50\n", "frequencies (kHz): 675\n", "bad records: none\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
}

TEST(Q91Tool, InfoAndDumpReportDamageWithOffsets) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir, "gen -o a.Q91 --pings 3").status, 0);
  {
    // Opening for both reading and writing keeps the file's contents. The inner block closes the
    // stream, so the changed bytes are in the file before the tool reads it.
    std::fstream f(dir.File("a.Q91"), std::ios::in | std::ios::out | std::ios::binary);
    // Record 1 starts at 8192, and its terminator is byte 8012 counted from the end of a 100-byte
    // head.
    f.seekp(8192 + 100 + 8012);  // terminator of record 1
    f.put(0);
    f.seekp(2 * 8192 + 4);  // record size of record 2
    f.put(char(0x7F));
  }
  const ToolRun info = Tool(dir, "info a.Q91");
  EXPECT_EQ(info.status, 1);
  // Record 1 still has usable sizes, so it counts as a record, but its bad ping keeps it out of
  // the count by type. Record 2 has no usable size and is left out of both, though it is one of
  // the two bad records.
  EXPECT_NE(info.out.find("records: 2 (0x55: 1)\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("bad records: 2\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("record 1 at offset 8192: bad ping terminator (skipped by playback)"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("offset 16384: record sizes out of limits"), std::string::npos) << info.out;

  const ToolRun dump = Tool(dir, "dump a.Q91");
  EXPECT_EQ(dump.status, 1);
  // Without a valid size there is no way to step past record 2, so the remaining 24576 - 16384 =
  // 8192 bytes are skipped. Record 1 is still printed, with its problem named.
  EXPECT_NE(dump.err.find("a.Q91: 8192 bytes at offset 16384 skipped"), std::string::npos) << dump.err;
  EXPECT_NE(dump.out.find("ping_problem       'bad ping terminator'"), std::string::npos) << dump.out;

  // The cut leaves record 0 whole and 500 bytes of record 1. Both damaged bytes lie beyond the new
  // end, so only the short record is left to report.
  std::filesystem::resize_file(dir.File("a.Q91"), 8192 + 500);
  const ToolRun cut = Tool(dir, "info a.Q91");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("offset 8192: incomplete record or frame (500 bytes not read)"), std::string::npos)
      << cut.out;
}

TEST(Q91Tool, ErrorsNameTheFileAndFailAndHelpWorks) {
  orvolt::test::WorkDir dir;
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  // An input file that is missing gives status 1. A bad command line gives 2, and so does an
  // output file that gen cannot create.
  const Case cases[] = {
      {"info missing.Q91", 1, "missing.Q91: No such file or directory"},
      {"dump missing.Q91", 1, "missing.Q91: No such file or directory"},
      {"gen --pings 3", 2, "needs -o"},
      {"gen -o x.Q91 --range-index 17", 2, "--range-index wants a whole number in 0..16"},
      {"gen -o x.Q91 --type 57", 2, "--type wants 55, 56 or 5A"},
      {"gen -o x.Q91 --lat short", 2, "--lat wants exactly 14 characters"},
      {"gen -o x.Q91 --bogus 1", 2, "unknown option --bogus"},
      {"gen -o no/such/dir/x.Q91", 2, "no/such/dir/x.Q91: cannot create"},
      {"frobnicate", 2, "unknown command"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << ": " << run.err;
  }
  // None of the failed gen runs may leave an output file, finished or partial.
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.Q91")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.Q91.part")));
  for (const char* help : {"--help", "gen --help", "info --help", "dump --help"}) {
    const ToolRun run = Tool(dir, help);
    EXPECT_EQ(run.status, 0) << help;
    // Leaving out the first letter accepts both Usage and usage. Help goes to standard output with
    // status 0, unlike the errors above.
    EXPECT_NE(run.out.find("sage: q91tool"), std::string::npos) << help;
  }
}

// The beam bytes of a conversion are a function of the recording alone. Every transcendental of the
// signal chain is the correctly rounded single value, so these bytes are the same on every machine
// and C library, and the fingerprints below hold everywhere. (With the single-precision library
// functions 3 bytes of the first file and 6 of the second come out one unit off: the cells listed,
// whose values lie within a unit in the last place of a whole number; the same files made with
// the 80-bit library functions in place of the double ones give these bytes exactly.)
TEST(Q91Tool, BeamConversionOfASimulatedFileHasTheSameBytesEverywhere) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(
      Tool(dir, "gen -o s55.Q91 --type 55 --pings 30 --target -30,12,80 --target 20,18,90 --seed 3").status,
      0);
  ASSERT_EQ(Tool(dir, "gen -o s56.Q91 --type 56 --pings 30 --target 10,20,80 --seed 4").status, 0);
  const ToolRun convert = Tool(dir, "convert --kind b s55.Q91 s56.Q91");
  ASSERT_EQ(convert.status, 0) << convert.err;

  // Locates one beam byte and gives its expected value. When a fingerprint differs, these cells
  // show whether the known borderline values are the ones that moved.
  struct Cell {
    int record, row, sample, value;
  };
  struct Case {
    const char* name;
    int nsamp;
    uint64_t fingerprint;  // FNV-1a of the beam rows of every record, headers left out
    std::vector<Cell> edges;
  };
  const Case cases[] = {
      {"s55.Q9B", 500, 0x32bcf8ad18b03a77u, {{17, 109, 488, 107}, {18, 112, 468, 99}, {23, 95, 361, 73}}},
      {"s56.Q9B",
       1000,
       0x1147ceb871ca3276u,
       {{9, 11, 454, 155}, {13, 28, 443, 2}, {19, 99, 280, 1}, {22, 99, 280, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = orvolt::test::ReadBytes(dir.File(c.name));
    // A 256-byte header is followed by 120 rows of one byte per sample: 60256 bytes at 500
    // samples, 120256 at 1000.
    const size_t record = 256 + 120 * size_t(c.nsamp);  // beam output has 120 beams
    ASSERT_EQ(bytes.size(), 30 * record);
    uint64_t h = 0xcbf29ce484222325u;
    // Starting 256 bytes into each record skips its header. The cast to uint8_t matters: a
    // negative char would be sign-extended and change the upper bits of the hash. The
    // multiplication wraps modulo 2^64, as FNV-1a requires.
    for (size_t r = 0; r < 30; ++r)
      for (size_t k = r * record + 256; k < (r + 1) * record; ++k)
        h = (h ^ uint8_t(bytes[k])) * 0x100000001b3u;
    EXPECT_EQ(h, c.fingerprint) << std::hex << h;
    // Rows lie one after another, so row 109, sample 488 at 500 samples is byte 256 + 54500 + 488
    // = 55244 of its record.
    for (const Cell& e : c.edges)
      EXPECT_EQ(int(uint8_t(bytes[size_t(e.record) * record + 256 + size_t(e.row * c.nsamp + e.sample)])),
                e.value)
          << "record " << e.record << ", row " << e.row << ", sample " << e.sample;
  }
}

}  // namespace
