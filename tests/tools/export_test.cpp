// q91tool export end to end: a simulated survey's profile points read back from the CSV and the
// JSON Lines with the values the scene and the records put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace {

// A CSV without quoting, as export writes it: the header's names to each row's fields.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& text) {
  // getline yields no field after a trailing comma, so the empty last one is added by hand: "a,b,"
  // gives a, b and "". An empty line gives no fields.
  auto split = [](const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
  };
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split(line);
    EXPECT_EQ(fields.size(), names.size()) << line;
    std::map<std::string, std::string> row;
    // A failed EXPECT does not stop the test, so the loop stays within the shorter list; a column
    // left out here makes row.at throw later.
    for (size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

// RunCommand changes into the work directory first, so the tests can pass bare file names.
orvolt::test::CommandRun Tool(const orvolt::test::WorkDir& dir, const std::string& args) {
  return orvolt::test::RunCommand(dir, Q91TOOL_PATH, args);
}

// Generates five pings over a flat seabed at 12 m with fixed navigation, exports them, and checks
// each row against those inputs and against its own range and angle.
TEST(Export, CsvRowsCarryTheSeabedDepthAndTheRecordsPositions) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir,
                 "gen -o nav.Q91 --pings 5 --seabed 12 --start 2026-12-22T08:00:00 --ping-period 100 "
                 "--lat ' 12.34.56780 N' --lon '045.06.70890 W' --speed 4.5 --course 87.5")
                .status,
            0);
  const auto run = Tool(dir, "export nav.Q91 --format csv");
  ASSERT_EQ(run.status, 0) << run.err;
  // Without -o the export is expected beside the input, under its name with the extension csv.
  const auto rows = ReadCsv(orvolt::test::ReadBytes(dir.File("nav.csv")));
  ASSERT_GT(rows.size(), 5u * 200u) << "every ping has points across the fan";

  std::vector<double> depths;
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("latitude"), "12.34.56780 N");
    EXPECT_EQ(row.at("longitude"), "045.06.70890 W");
    // The text holds degrees, then decimal minutes: 12.34.56780 N is 12 + 34.5678 / 60 = 12.57613
    // degrees. West is negative, so 045.06.70890 W becomes -45.111815.
    EXPECT_NEAR(std::stod(row.at("latitude_deg")), 12 + 34.5678 / 60, 1e-7);
    EXPECT_NEAR(std::stod(row.at("longitude_deg")), -(45 + 6.7089 / 60), 1e-7);
    EXPECT_EQ(row.at("speed_kn"), "4.5");
    EXPECT_EQ(row.at("course_deg"), "87.5");
    EXPECT_EQ(row.at("intensity"), "") << "intensity output is off";
    // The angle is measured from straight down: a range of 10 m at 30 degrees gives a depth of
    // 8.66 m and 5 m across.
    const double angle = std::stod(row.at("angle_deg")) * M_PI / 180;
    const double range = std::stod(row.at("range_m"));
    EXPECT_NEAR(std::stod(row.at("depth_m")), range * std::cos(angle), 0.002);
    EXPECT_NEAR(std::stod(row.at("across_m")), range * std::sin(angle), 0.002);
    // Only points within 40 degrees of vertical enter the depth statistics; the steeper outer ones
    // are left out.
    if (std::fabs(angle) < 40 * M_PI / 180) depths.push_back(std::stod(row.at("depth_m")));
  }
  // Sorting lets the median and the 10th and 90th percentiles be read by index, so a few stray
  // points cannot fail the test.
  std::sort(depths.begin(), depths.end());
  // 30.0 / 500 is 0.06, so the median may be 6 cm off and the two outer percentiles 12 cm.
  const double sample = 30.0 / 500;
  EXPECT_NEAR(depths[depths.size() / 2], 12.0, sample) << "median depth of the seabed within a sample";
  EXPECT_NEAR(depths[depths.size() / 10], 12.0, 2 * sample);
  EXPECT_NEAR(depths[depths.size() * 9 / 10], 12.0, 2 * sample);
  EXPECT_EQ(rows.front().at("time"), "2026-12-22T08:00:00.00");
  EXPECT_EQ(rows.front().at("ping"), "1");
  // The fifth ping starts four periods of 100 ms after the first, hence 0.40 s.
  EXPECT_EQ(rows.back().at("time"), "2026-12-22T08:00:00.40");
  EXPECT_EQ(rows.back().at("ping"), "5");
}

TEST(Export, JsonLinesOnePingEachAndAFileWithoutNavigation) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir, "gen -o a.Q91 --pings 3 --seabed 12").status, 0);
  const auto run = Tool(dir, "export a.Q91 --format json -o out.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  std::stringstream in(orvolt::test::ReadBytes(dir.File("out.jsonl")));
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    // Pings count from 1 and lines from 0. The closing comma keeps ping 1 from matching 10.
    EXPECT_NE(line.find("\"ping\":" + std::to_string(lines + 1) + ","), std::string::npos)
        << line.substr(0, 80);
    EXPECT_NE(line.find("\"latitude_deg\":null"), std::string::npos) << "no navigation in the records";
    EXPECT_NE(line.find("{\"beam\":"), std::string::npos);
  }
  EXPECT_EQ(lines, 3);
  // The exit status tells the failures apart: 1 for an input file that does not exist, 2 for an
  // unknown format.
  EXPECT_EQ(Tool(dir, "export missing.Q91 --format csv").status, 1);
  EXPECT_EQ(Tool(dir, "export a.Q91 --format xml").status, 2);
}

}  // namespace
