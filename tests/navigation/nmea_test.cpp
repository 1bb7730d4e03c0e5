/*
 * Runs NMEA bytes through the line buffer and the sentence parser and checks the position texts,
 * speeds and courses that result, first with handmade sentences and then with receiver logs
 * against expected tables. Feeder joins the two steps and records the fix after each update. The
 * line buffer keeps an unfinished line between pieces and the fix keeps earlier values, so the
 * order of sentences matters and independent cases need a new Feeder. The heading type picks the
 * sentences: 0, 1 and 2 take positions from GLL, GGA and RMC; speed and course come from VTG for
 * the first two and from RMC for the last.
 */
#include "navigation/nmea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvolt {
namespace {

std::string Text(const std::array<char, kGpsTextLength>& t) { return std::string(t.data(), t.size()); }

// Feeds bytes through a line buffer into the fix, in pieces of the given size, as reads of a
// serial port deliver them.
struct Feeder {
  GpsFix fix;
  NmeaLineBuffer line;
  // RMC unless a test sets another type; some tests below rely on this default.
  int heading_type = 2;
  // Copies, because the next sentence overwrites the texts in the fix.
  std::vector<std::pair<std::string, std::string>> positions;  // texts after each composed position
  std::vector<std::pair<float, float>> velocities;             // speed, course after each update

  // The piece size must be above 0, or the loop would not advance. The last piece may be shorter.
  void Feed(std::string_view bytes, size_t piece = 7) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view read = bytes.substr(at, piece);
      for (const char c : read) {
        // Gives a sentence only on the byte that completes one; after other bytes, and after lines
        // that are dropped, there is nothing to apply.
        const auto sentence = line.Push(uint8_t(c));
        if (!sentence) continue;
        const NmeaUpdate u = ApplyNmeaSentence(fix, *sentence, heading_type);
        // Two separate tests, since one RMC sentence can bring both a position and a velocity.
        if (u.position_composed) positions.emplace_back(Text(fix.latitude), Text(fix.longitude));
        if (u.speed_course) velocities.emplace_back(fix.speed_knots, fix.course_deg);
      }
    }
  }
};

// The checksum is the XOR of the characters between '$' and '*', as two upper-case hex digits:
// "AB" gives 0x41 ^ 0x42 = 0x03, so "$AB*03". The line end is left to the caller.
std::string WithChecksum(std::string body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= uint8_t(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

TEST(NmeaSentence, FieldRulesAndTexts) {
  struct Case {
    const char* what;
    int heading_type;
    std::string bytes;
    std::string latitude, longitude;  // empty: no position composed
  };
  const std::string gll = WithChecksum("GPGLL,1234.5678,N,04506.7089,W,123519,A") + "\r\n";
  // Texts have a fixed layout of 14 characters: three places of degrees, minutes, five decimals, a
  // space and the hemisphere. Latitude has two degree digits, so it begins with a space. Extra
  // decimals are cut, not rounded: .759368 becomes 75936. The NUL-padded case gives its length
  // explicitly, since the string would otherwise end at the first NUL. The overlong case leaves
  // the '$' off its tail, because a '$' there would start a new sentence that is taken.
  const Case cases[] = {
      {"GLL as documented", 0, gll, " 12.34.56780 N", "045.06.70890 W"},
      {"a bare LF ends a sentence too", 0, WithChecksum("GPGLL,1234.5678,N,04506.7089,W,123519,A") + "\n",
       " 12.34.56780 N", "045.06.70890 W"},
      {"GLL is not the GGA type", 1, gll, "", ""},
      {"the talker is not examined", 0, WithChecksum("INGLL,1234.5678,N,04506.7089,W,123519,A") + "\r\n",
       " 12.34.56780 N", "045.06.70890 W"},
      {"GGA, southern and eastern", 1,
       WithChecksum("GPGGA,095304.802,2729.3457,S,15307.1425,E,1,05,2.1,45.1,M,,,,") + "\r\n", " 27.29.34570 S",
       "153.07.14250 E"},
      {"GGA without a position", 1, WithChecksum("GPGGA,,,,,,0,00,99.99,,,,,,") + "\r\n", "", ""},
      {"RMC with status V still gives the position", 2,
       WithChecksum("GPRMC,120000,V,4023.1234,N,00339.0123,W,10.8,0.0,010105,,,S") + "\r\n", " 40.23.12340 N",
       "003.39.01230 W"},
      {"six minute decimals keep the first five", 2,
       WithChecksum("GPRMC,1,A,3644.759368,S,17445.123456,E,0.0,,010120,,,A") + "\r\n", " 36.44.75936 S",
       "174.45.12345 E"},
      {"three minute decimals are padded", 0, WithChecksum("GPGLL,4527.458,S,16709.165,E,1,A") + "\r\n",
       " 45.27.45800 S", "167.09.16500 E"},
      {"a bad checksum drops the sentence", 0, "$GPGLL,1234.5678,N,04506.7089,W,123519,A*00\r\n", "", ""},
      {"a cut-off checksum drops it", 0, "$GPGLL,1234.5678,N,04506.7089,W,123519,A*7\r\n", "", ""},
      {"no checksum is taken", 0, "$GPGLL,1234.5678,N,04506.7089,W,123519,A\r\n", " 12.34.56780 N",
       "045.06.70890 W"},
      {"a line without '$' is ignored", 0, "GPGLL,1234.5678,N,04506.7089,W\r\n", "", ""},
      {"a '$' inside a line starts the sentence again", 0, "$GPGGA,030130" + gll, " 12.34.56780 N",
       "045.06.70890 W"},
      {"a NUL-padded cut-off line gives nothing", 2,
       std::string("$GPRMC,000346.03,A,4808\0\0\0\0   \r\n", 33), "", ""},
      {"an overlong line is dropped whole", 0, "$GPGLL," + std::string(1100, '1') + gll.substr(1), "", ""},
  };
  for (const Case& c : cases) {
    Feeder f;
    f.heading_type = c.heading_type;
    // Pieces of five bytes split every sentence across several reads.
    f.Feed(c.bytes, 5);
    if (c.latitude.empty()) {
      // The streamed front() is evaluated only when the check fails, and then the list is not
      // empty.
      EXPECT_TRUE(f.positions.empty()) << c.what << ": " << f.positions.front().first;
      continue;
    }
    // Must stop the test on failure, because index 0 is read next.
    ASSERT_EQ(f.positions.size(), 1u) << c.what;
    EXPECT_EQ(f.positions[0].first, c.latitude) << c.what;
    EXPECT_EQ(f.positions[0].second, c.longitude) << c.what;
    EXPECT_TRUE(f.fix.valid) << c.what;
    EXPECT_EQ(f.fix.no_data_count.load(), 0) << c.what;
  }
}

TEST(NmeaSentence, LeadingDigitsMissingKeepWhatTheTextHeld) {
  Feeder f;
  f.heading_type = 0;
  f.Feed(WithChecksum("GPGLL,1234.5678,N,04506.7089,W,1,A") + "\r\n");
  // Digits are placed by counting back from the decimal point: 534.1 fills minutes 34 and degree
  // units 5, and the 1 of the old 12 stays, giving 15. Likewise 406.2 changes 045 to 044.
  f.Feed(WithChecksum("GPGLL,534.1,N,406.2,W,1,A") + "\r\n");
  ASSERT_EQ(f.positions.size(), 2u);
  EXPECT_EQ(f.positions[1].first, " 15.34.10000 N") << "the tens of degrees stay from the last fix";
  EXPECT_EQ(f.positions[1].second, "044.06.20000 W");
}

TEST(NmeaSentence, SpeedAndCourse) {
  Feeder f;
  f.heading_type = 0;
  f.Feed(WithChecksum("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A") + "\r\n");
  // The speed is the value before N, in knots, not the one before K: 0.253 rather than 0.469.
  f.Feed(WithChecksum("GPVTG,,T,,M,0.253,N,0.469,K,A") + "\r\n");
  f.Feed(WithChecksum("GPVTG,,,,,,,,,N") + "\r\n");
  // The third sentence carries no values yet still reports an update, so three entries are
  // expected.
  ASSERT_EQ(f.velocities.size(), 3u);
  EXPECT_FLOAT_EQ(f.velocities[0].first, 5.5f);
  EXPECT_FLOAT_EQ(f.velocities[0].second, 54.7f);
  EXPECT_FLOAT_EQ(f.velocities[1].first, 0.253f) << "an empty course keeps the last one";
  EXPECT_FLOAT_EQ(f.velocities[1].second, 54.7f);
  EXPECT_FLOAT_EQ(f.velocities[2].first, 0.253f) << "empty unit letters take nothing";

  Feeder rmc;
  // The speed and course are the two fields before the date; the 003.0 after it is the magnetic
  // variation and must not be taken as the course.
  rmc.Feed(WithChecksum("GPRMC,1,A,4808.9993,N,01135.0798,E,012.3,221.5,070419,003.0,E,A") + "\r\n");
  ASSERT_EQ(rmc.velocities.size(), 1u);
  EXPECT_FLOAT_EQ(rmc.velocities[0].first, 12.3f);
  EXPECT_FLOAT_EQ(rmc.velocities[0].second, 221.5f);
  Feeder vtg_with_rmc;  // with RMC as the position type, VTG is not read
  vtg_with_rmc.Feed(WithChecksum("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A") + "\r\n");
  EXPECT_TRUE(vtg_with_rmc.velocities.empty());
}

// ---- The receiver logs ----

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// Values stay text, so that an empty field can be told from a 0.
struct Row {
  std::string type, lat, lon, speed, course, checksum;
};

// A file that cannot be opened gives no rows, which the caller checks for.
std::vector<Row> ExpectedRows(const std::string& name) {
  std::ifstream in(std::string(NMEA_LOG_DIR) + "/" + name + ".expected.csv");
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = CsvFields(line);
  // Columns are found by name, so their order in the file is free. All six names must be in the
  // header and each row needs a field for each, as the indexes are used directly.
  auto column = [&](const char* key) { return size_t(std::find(header.begin(), header.end(), key) - header.begin()); };
  const size_t type = column("type"), lat = column("lat"), lon = column("lon"), speed = column("speed_kn"),
               course = column("course_deg"), checksum = column("checksum");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = CsvFields(line);
    rows.push_back({f[type], f[lat], f[lon], f[speed], f[course], f[checksum]});
  }
  return rows;
}

std::string LogBytes(const std::string& name) {
  // Binary mode keeps line ends and stray bytes as they were recorded.
  std::ifstream in(std::string(NMEA_LOG_DIR) + "/" + name + ".log", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Signed decimal degrees of a fixed-layout text.
double Degrees(const std::string& text, bool latitude) {
  // The degrees of a latitude start after its leading space. " 12.34.56780 N" gives 12 + 34.5678 /
  // 60 = 12.57613.
  const int d0 = latitude ? 1 : 0;
  const double deg = std::stod(text.substr(size_t(d0), size_t(3 - d0)));
  const double min = std::stod(text.substr(4, 2)) + std::stod(text.substr(7, 5)) * 1e-5;
  const double v = deg + min / 60.0;
  return (text[13] == 'S' || text[13] == 'W') ? -v : v;
}

// Mirrors the parser: a wrong checksum drops the sentence, a missing one does not.
bool Accepted(const Row& r) { return r.checksum == "ok" || r.checksum == "missing"; }

TEST(NmeaLogs, PositionsSpeedsAndCoursesOfTwelveReceivers) {
  const char* logs[] = {"bt451",          "haicom-305N", "garmin48", "quectel", "ublox-zed-f9p-nmea", "ch-4711",
                        "humminbird-M37", "garmin-geko201", "gp-320fw-2019-04-07-coldboot", "firefly-II",
                        "hp58534a",       "triton400"};
  static constexpr const char* kTypes[] = {"GLL", "GGA", "RMC"};
  int positions_checked = 0, speeds_checked = 0;
  for (const char* name : logs) {
    const std::vector<Row> rows = ExpectedRows(name);
    ASSERT_FALSE(rows.empty()) << name;
    const std::string bytes = LogBytes(name);
    for (int type = 0; type < 3; ++type) {
      // These point into rows, which must not change while they are in use.
      std::vector<const Row*> expected_positions, expected_speeds;
      for (const Row& r : rows) {
        if (!Accepted(r)) continue;
        if (r.type == kTypes[type] && !r.lat.empty() && !r.lon.empty()) expected_positions.push_back(&r);
        // Rows without values are kept here, unlike for positions, because such a sentence still
        // counts as an update.
        if ((type == 2 && r.type == "RMC") || (type != 2 && r.type == "VTG")) expected_speeds.push_back(&r);
      }
      Feeder f;
      f.heading_type = type;
      // The piece sizes are 3, 14 and 25 for the three types.
      f.Feed(bytes, size_t(3 + type * 11));  // reads of odd sizes split lines anywhere
      const std::string what = std::string(name) + " with " + kTypes[type];
      // Equal counts are required before both lists are walked with one index.
      ASSERT_EQ(f.positions.size(), expected_positions.size()) << what;
      for (size_t i = 0; i < f.positions.size(); ++i) {
        // Five decimals of minutes: within 1e-5 / 60 degrees of the receiver's value.
        EXPECT_NEAR(Degrees(f.positions[i].first, true), std::stod(expected_positions[i]->lat), 1.7e-7)
            << what << " position " << i << ": " << f.positions[i].first;
        EXPECT_NEAR(Degrees(f.positions[i].second, false), std::stod(expected_positions[i]->lon), 1.7e-7)
            << what << " position " << i << ": " << f.positions[i].second;
        ++positions_checked;
      }
      ASSERT_EQ(f.velocities.size(), expected_speeds.size()) << what;
      // The values a new fix starts with. They live outside the loop, since an empty VTG field
      // repeats the last value, possibly from many sentences back.
      float speed = 3.0f, course = 0.0f;
      for (size_t i = 0; i < f.velocities.size(); ++i) {
        const Row& r = *expected_speeds[i];
        // RMC converts an empty field to 0; VTG keeps the value it had.
        if (!r.speed.empty() || type == 2) speed = r.speed.empty() ? 0.0f : std::stof(r.speed);
        if (!r.course.empty() || type == 2) course = r.course.empty() ? 0.0f : std::stof(r.course);
        EXPECT_FLOAT_EQ(f.velocities[i].first, speed) << what << " speed " << i;
        EXPECT_FLOAT_EQ(f.velocities[i].second, course) << what << " course " << i;
        ++speeds_checked;
      }
    }
  }
  // Lower bounds, so the test cannot pass by comparing next to nothing.
  EXPECT_GT(positions_checked, 300);
  EXPECT_GT(speeds_checked, 200);
}

}  // namespace
}  // namespace orvolt
