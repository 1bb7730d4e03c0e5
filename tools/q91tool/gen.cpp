// q91tool gen: a simulated survey written through the recorder's own record builder.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "gen_survey.h"
#include "georef/position.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "platform/byte_order.h"
#include "platform/file_write.h"
#include "program.h"
#include "q91tool.h"
#include "scene/scene.h"
#include "ui/video_capture.h"

namespace q91tool {

namespace {

// The ranges and defaults in this text are repeated by hand from the option calls in Gen and
// SurveyOptions, so a change to one has to be made in both.
constexpr const char* kGenUsage =
    "usage: q91tool gen -o FILE.Q91 [OPTIONS]\n"
    "Writes a simulated sonar data file, one record per ping.\n"
    "Head and record settings:\n"
    "  --type 55|56|5A          data type (default 55)\n"
    "  --range-index N          0..16 (default 5, 30 m)\n"
    "  --gain DB                start gain 0..255 (default 3)\n"
    "  --pulse US               pulse length 0..2550 us (default 180)\n"
    "  --frequency KHZ          head frequency (default: the head model's)\n"
    "  --model-code N           head model code 0..255 (default 0)\n"
    "  --variant N              head variant 0..255 (default 0)\n"
    "  --model-coefficient N    (default: the head model's)\n"
    "  --xdcr 0|1               0 Down, 1 Up (default 0)\n"
    "  --range-offset M         0..255 (default 0)\n"
    "  --pings N                number of records (default 10)\n"
    "  --sound-velocity MS      m/s, 0..3276.7 (default 1500.0)\n"
    "  --tilt DEG               profile tilt angle -180..180 (default 0)\n"
    "  --display-mode N         0..4 (default 3, Profile)\n"
    "  --display-gain N         percent 0..255 (default 20)\n"
    "  --sonar-depth M          (default 0.0)\n"
    "  --ping-period MS         0..2000, also the time step between records (default 100)\n"
    "  --start YYYY-MM-DDThh:mm:ss[.cc]  time of the first ping (default 2026-01-01T00:00:00)\n"
    "  --lat TEXT --lon TEXT    GPS texts, 14 characters each (' 12.34.56780 N', '045.06.70890 W')\n"
    "  --speed KN --course DEG  GPS speed and course (default 3.0 and 0.0); in a moving survey\n"
    "                           the ship runs at that speed on that course\n"
    "  --frame-every N          append a small video frame after every Nth record (default 0, none)\n"
    "  --pattern-frames         those frames are the capture window's 320 x 240 test pattern\n"
    "Scene:\n"
    "  --seabed M               flat seabed depth in metres, 0 for none (default 0.6 x range)\n"
    "  --seabed-strength A      (default 25)\n"
    "  --slope DEG              across-track seabed slope (default 0, flat)\n"
    "  --target ANGLE,RANGE,STRENGTH   a point target; repeat for more\n"
    "  --noise RMS              (default 2.0)\n"
    "  --seed N                 (default 1)\n"
    "Moving survey (from --start-lat and --start-lon on; the seabed and these targets are fixed\n"
    "on the ground, and --seabed is then the depth below the surface at the origin):\n"
    "  --start-lat DEG --start-lon DEG   start position, decimal degrees on WGS 84\n"
    "  --origin LAT,LON         where the seabed and the ground targets are measured from\n"
    "                           (default: the start position)\n"
    "  --waypoint LAT,LON       run through these positions in turn instead of on --course; repeat\n"
    "  --crab DEG               the bow points DEG to starboard of the course, and each record\n"
    "                           carries that heading (without it records carry no heading)\n"
    "  --bed-slope DEG,AZIMUTH  the seabed deepens by DEG towards AZIMUTH\n"
    "  --undulation M,WAVELENGTH,AZIMUTH  and rises and falls by M along AZIMUTH\n"
    "  --ground-target NORTH,EAST,DEPTH[,STRENGTH]  a target NORTH and EAST metres from the origin,\n"
    "                           DEPTH below the surface (strength default 200); repeat for more\n"
    "  --along-beam DEG         along-track width of the fan (default 3)\n";

// Gen rejects a given option that is not named here, so a new option needs an entry as well as the
// code that reads it.
const std::vector<std::string> kGenOptions = {"o",
                                              "type",
                                              "range-index",
                                              "gain",
                                              "pulse",
                                              "frequency",
                                              "model-code",
                                              "variant",
                                              "model-coefficient",
                                              "xdcr",
                                              "range-offset",
                                              "pings",
                                              "sound-velocity",
                                              "tilt",
                                              "display-mode",
                                              "display-gain",
                                              "sonar-depth",
                                              "ping-period",
                                              "start",
                                              "lat",
                                              "lon",
                                              "speed",
                                              "course",
                                              "frame-every",
                                              "pattern-frames",
                                              "seabed",
                                              "seabed-strength",
                                              "slope",
                                              "target",
                                              "noise",
                                              "seed",
                                              "start-lat",
                                              "start-lon",
                                              "origin",
                                              "waypoint",
                                              "crab",
                                              "bed-slope",
                                              "undulation",
                                              "ground-target",
                                              "along-beam",
                                              "help"};

// Thrown by the option readers and by Gen itself, and caught at the end of Gen, which prints the
// message and returns 2.
struct Fail {
  std::string message;
};

// The range applies to text the user gave. A missing option returns the fallback as it stands,
// unchecked, so a fallback may lie outside the range.
long IntOption(const Args& args, const char* name, long min, long max, long fallback) {
  const auto text = args.Get(name);
  if (!text) return fallback;
  long v = 0;
  if (!ParseInt(*text, min, max, v))
    throw Fail{"--" + std::string(name) + " wants a whole number in " + std::to_string(min) + ".." +
               std::to_string(max) + ", not '" + *text + "'"};
  return v;
}

// Follows IntOption for real numbers, including the unchecked fallback; SurveyOptions relies on
// that to recognise a missing start coordinate.
double RealOption(const Args& args, const char* name, double min, double max, double fallback) {
  const auto text = args.Get(name);
  if (!text) return fallback;
  double v = 0;
  if (!ParseDouble(*text, min, max, v))
    throw Fail{"--" + std::string(name) + " wants a number in " + std::to_string(min) + ".." +
               std::to_string(max) + ", not '" + *text + "'"};
  return v;
}

// Without the option the field stays all zero bytes. A given text must fill the field exactly,
// since it is copied without a terminator or padding.
std::array<char, orvolt::kGpsTextLength> GpsText(const Args& args, const char* name) {
  std::array<char, orvolt::kGpsTextLength> text{};
  const auto value = args.Get(name);
  if (!value) return text;
  if (value->size() != text.size()) throw Fail{"--" + std::string(name) + " wants exactly 14 characters"};
  std::memcpy(text.data(), value->data(), text.size());
  return text;
}

// Milliseconds since 1970 of a UTC calendar time; records carry local clock texts, so UTC is
// used for both directions and nothing depends on the machine's zone.
int64_t StartMs(const Args& args) {
  const std::string text = args.Get("start").value_or("2026-01-01T00:00:00");
  std::tm tm{};
  int hundredths = 0;
  // Six converted fields are enough, which makes the hundredths optional; they then stay 0.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &hundredths) < 6)
    throw Fail{"--start wants YYYY-MM-DDThh:mm:ss[.cc], not '" + text + "'"};
  // std::tm counts years from 1900 and months from 0, so both are shifted before timegm. timegm
  // carries a day beyond the month's end over, so 31 April becomes 1 May.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return int64_t(timegm(&tm)) * 1000 + hundredths * 10;
}

// The reverse of StartMs, with the fields in the order day, month, year, hour, minute, second,
// hundredths. 1250 ms gives second 1 and hundredths 25, the last digit of the milliseconds being
// cut off.
orvolt::RecordTime TimeAt(int64_t ms) {
  const time_t seconds = time_t(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,  tm.tm_hour,
          tm.tm_min,  tm.tm_sec,     int(ms % 1000) / 10};
}

orvolt::scene::PointTarget ParseTarget(const std::string& text) {
  orvolt::scene::PointTarget t;
  // The finiteness tests are needed because %lf also accepts "inf" and "nan". The angle may be
  // negative, the range may not.
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf", &t.angle_deg, &t.range_m, &t.strength) != 3 ||
      !std::isfinite(t.angle_deg) || !std::isfinite(t.range_m) || !std::isfinite(t.strength) || t.range_m < 0)
    throw Fail{"--target wants ANGLE,RANGE,STRENGTH, not '" + text + "'"};
  return t;
}

// Up to `count` numbers separated by commas, at least `required`.
std::vector<double> Numbers(const std::string& option, const std::string& text, size_t required,
                            size_t count) {
  std::vector<double> values;
  size_t at = 0;
  // After the last number the position is one past the end of the text, which is how the check
  // below knows that everything was read. "10,20,-5" has 8 characters, and the position goes 0, 3,
  // 6, 9.
  while (at <= text.size() && values.size() < count) {
    // The last number has no comma after it; find then returns npos, and the minimum turns that
    // into the end of the text.
    const size_t comma = std::min(text.find(',', at), text.size());
    double v = 0.0;
    // Leaving the loop here keeps the position at the bad piece, so the check after the loop
    // throws.
    if (!ParseDouble(text.substr(at, comma - at), -1e7, 1e7, v)) break;
    values.push_back(v);
    at = comma + 1;
  }
  // Catches too few numbers as well as text left over: "1,2,3" with a count of 2 stops at position
  // 4 of 5 characters and is refused.
  if (values.size() < required || at <= text.size())
    throw Fail{"--" + option + " wants " + std::to_string(required) + (required == count ? "" : " or more") +
               " numbers separated by commas, not '" + text + "'"};
  return values;
}

// The moving survey of the options, or nullopt without --start-lat and --start-lon.
std::optional<SurveyPlan> SurveyOptions(const Args& args) {
  // Either start option selects the moving survey. With neither, options that belong to it are
  // refused, so that a user does not get a fixed survey without noticing.
  if (!args.Has("start-lat") && !args.Has("start-lon")) {
    for (const char* name :
         {"origin", "waypoint", "crab", "bed-slope", "undulation", "ground-target", "along-beam"})
      if (args.Has(name)) throw Fail{"--" + std::string(name) + " needs --start-lat and --start-lon"};
    return std::nullopt;
  }
  // A moving survey writes position texts for every ping from the computed track, which would
  // overwrite the fixed ones.
  if (args.Has("lat") || args.Has("lon"))
    throw Fail{"--lat and --lon do not go with --start-lat and --start-lon"};
  SurveyPlan plan;
  // The fallback 1e9 marks a missing option. It lies far outside what a user can give, so the test
  // below finds the half of the pair that was left out.
  plan.start.latitude_deg = RealOption(args, "start-lat", -89.0, 89.0, 1e9);
  plan.start.longitude_deg = RealOption(args, "start-lon", -180.0, 180.0, 1e9);
  if (plan.start.latitude_deg > 90.0 || plan.start.longitude_deg > 180.0)
    throw Fail{"--start-lat and --start-lon go together"};
  // Set once the start is known, and replaced only when --origin is given.
  plan.origin = plan.start;
  if (const auto origin = args.Get("origin")) {
    const auto v = Numbers("origin", *origin, 2, 2);
    plan.origin = {v[0], v[1]};
  }
  for (const std::string& w : args.All("waypoint")) {
    const auto v = Numbers("waypoint", w, 2, 2);
    plan.waypoints.push_back({v[0], v[1]});
  }
  plan.crab_deg = RealOption(args, "crab", -180.0, 180.0, 0.0);
  if (const auto slope = args.Get("bed-slope")) {
    const auto v = Numbers("bed-slope", *slope, 2, 2);
    plan.bed_slope_deg = v[0];
    plan.bed_slope_azimuth_deg = v[1];
  }
  if (const auto undulation = args.Get("undulation")) {
    const auto v = Numbers("undulation", *undulation, 3, 3);
    // Written as a negated comparison so that a NaN would be refused along with zero and negative
    // values.
    if (!(v[1] > 0.0)) throw Fail{"--undulation wants a wavelength above 0"};
    plan.undulation_m = v[0];
    plan.undulation_wavelength_m = v[1];
    plan.undulation_azimuth_deg = v[2];
  }
  for (const std::string& t : args.All("ground-target")) {
    const auto v = Numbers("ground-target", t, 3, 4);
    // The numbers are north, east, depth and strength in that order; with three of them the
    // strength becomes 200.
    plan.targets.push_back({v[0], v[1], v[2], v.size() > 3 ? v[3] : 200.0});
  }
  // The plan's own initial value serves as the fallback, so the default is kept in SurveyPlan.
  // Speed, course, sonar depth, transducer direction and bed depth are not set here; Gen fills
  // them in afterwards.
  plan.along_beam_deg = RealOption(args, "along-beam", 0.1, 60.0, plan.along_beam_deg);
  return plan;
}

// The record's heading field (flagged, tenths of a degree), which the recorder itself leaves absent.
constexpr size_t kRecordHeadingOffset = 86;

// A small 24-bit bitmap file image whose pixels change with the record number.
std::vector<uint8_t> MakeFrame(long index) {
  // 32 * 24 * 3 = 2304 pixel bytes follow 54 header bytes, 2358 in all. A row takes 96 bytes, a
  // multiple of four, so it needs no padding; a width that breaks this would need it.
  constexpr uint32_t w = 32, h = 24, image = w * h * 3;
  std::vector<uint8_t> f(54 + image);
  f[0] = 'B';
  f[1] = 'M';
  // The 14-byte file header takes the file size at 2 and the pixel offset at 10. The 40-byte info
  // header starts at 14 with its own size, then width and height.
  orvolt::StoreLE32(&f[2], 54 + image);
  orvolt::StoreLE32(&f[10], 54);
  orvolt::StoreLE32(&f[14], 40);
  orvolt::StoreLE32(&f[18], w);
  orvolt::StoreLE32(&f[22], h);
  // Planes and bits per pixel are 16-bit little-endian fields, whose high bytes are already zero
  // in the new vector. The compression field at 30 also stays zero, meaning uncompressed.
  f[26] = 1;
  f[28] = 24;
  orvolt::StoreLE32(&f[34], image);
  // Each record shifts the byte ramp by 7, so record 0 starts at 0 and record 1 at 7. The cast
  // wraps at 256, and the frames repeat after 256 records.
  for (uint32_t i = 0; i < image; ++i) f[54 + i] = uint8_t(i + uint32_t(index) * 7);
  return f;
}

// Frame n of the capture window's test pattern, as the recorder stores it.
std::vector<uint8_t> MakePatternFrame(long n) {
  constexpr orvolt::Size size{320, 240};
  const size_t image = orvolt::BitmapImageSize24(size);
  std::vector<uint8_t> f(54 + image);
  f[0] = 'B';
  f[1] = 'M';
  orvolt::StoreLE32(&f[2], uint32_t(54 + image));
  orvolt::StoreLE32(&f[10], 54);
  // The same layout as in MakeFrame, except that the info header at offset 14 comes from the
  // library function. The pixels then go to offset 54, as the header states.
  orvolt::StoreBitmapInfoHeader24(size, std::span<uint8_t, 40>(f.data() + 14, 40));
  orvolt::Surface scratch(size.width, size.height);
  // The picture is drawn with the help of the scratch surface, while the finished pixel bytes go
  // into the part of the vector behind the headers.
  orvolt::DrawTestPatternFrame(uint64_t(n), scratch, std::span<uint8_t>(f).subspan(54));
  return f;
}

}  // namespace

// Reads and checks the options first, then simulates, builds and writes one record per ping, and
// finally gives the finished file its name. All option errors are thrown before the output is
// opened, so a bad command line leaves an existing file as it was.
int Gen(int argc, char** argv) {
  const Args args(argc, argv, {"help", "pattern-frames"});
  if (args.Has("help")) return Usage(kGenUsage, 0);
  try {
    if (!args.Error().empty()) throw Fail{args.Error()};
    for (const std::string& name : args.Unknown(kGenOptions)) throw Fail{"unknown option --" + name};
    if (!args.Positional().empty()) throw Fail{"unexpected argument '" + args.Positional()[0] + "'"};
    const auto out = args.Get("o");
    if (!out || out->empty()) throw Fail{"gen needs -o FILE.Q91 (--o=FILE also works)"};

    const std::string type_text = args.Get("type").value_or("55");
    uint8_t data_type = 0;
    if (type_text == "55")
      data_type = orvolt::kDataType55;
    else if (type_text == "56")
      data_type = orvolt::kDataType56;
    else if (type_text == "5A" || type_text == "5a")
      data_type = orvolt::kDataType5A;
    else
      throw Fail{"--type wants 55, 56 or 5A"};
    // Supplies the record size code, which goes into the program for the record builder and also
    // fixes how many bytes each record must have.
    const orvolt::DataTypeInfo* info = orvolt::FindDataType(data_type);

    // What the simulator is told about the head. The same values are copied into the program
    // below, so that the record describes the ping that was simulated; a setting changed in one
    // place must reach the other.
    orvolt::scene::HeadSetup head;
    head.data_type = data_type;
    head.head_model_code = int(IntOption(args, "model-code", 0, 255, 0));
    head.head_variant = int(IntOption(args, "variant", 0, 255, 0));
    head.range_index = int(IntOption(args, "range-index", 0, 16, 5));
    head.start_gain = int(IntOption(args, "gain", 0, 255, 3));
    head.pulse_length_us = int(IntOption(args, "pulse", 0, 2550, 180));
    // Looked up between the model code and the frequency, because the model provides the default
    // frequency and, further down, the default coefficient.
    const orvolt::HeadModel& model = orvolt::HeadModelForCode(head.head_model_code);
    head.frequency_khz = int(IntOption(args, "frequency", 0, 65535, model.frequency_khz));
    head.sound_velocity = RealOption(args, "sound-velocity", 0.0, 3276.7, 1500.0);

    orvolt::scene::Scene scene;
    // The limit 0..16 on the range index is what bounds this table access. Index 5 is 30 m, which
    // puts the default seabed at 0.6 * 30 = 18 m.
    const double range_m = double(orvolt::kDisplayedRangeMeters[size_t(head.range_index)]);
    scene.seabed_depth_m = RealOption(args, "seabed", 0.0, 1000.0, 0.6 * range_m);
    scene.seabed_strength = RealOption(args, "seabed-strength", 0.0, 1000.0, scene.seabed_strength);
    scene.seabed_slope_deg = RealOption(args, "slope", -60.0, 60.0, 0.0);
    scene.noise_rms = RealOption(args, "noise", 0.0, 200.0, scene.noise_rms);
    scene.seed = uint64_t(IntOption(args, "seed", 0, 0x7FFFFFFF, 1));
    for (const std::string& t : args.All("target")) scene.targets.push_back(ParseTarget(t));

    auto program = orvolt::MakeProgram();
    orvolt::Program& p = *program;
    p.head.xdcr = int(IntOption(args, "xdcr", 0, 1, 0));
    p.head.range_index = head.range_index;
    p.head.range_offset = int(IntOption(args, "range-offset", 0, 255, 0));
    p.head.start_gain = head.start_gain;
    p.head.model_coefficient = int(IntOption(args, "model-coefficient", 0, 255, model.model_coefficient));
    p.head.pulse_length_us = head.pulse_length_us;
    p.head.frequency_khz = head.frequency_khz;
    p.settings.sound_velocity = float(head.sound_velocity);
    p.settings.profile_tilt_angle = int(IntOption(args, "tilt", -180, 180, 0));
    p.settings.display_mode = orvolt::DisplayMode(IntOption(args, "display-mode", 0, 4, 3));
    p.settings.display_gain = int(IntOption(args, "display-gain", 0, 255, 20));
    p.settings.sonar_depth = float(RealOption(args, "sonar-depth", -1e6, 1e6, 0.0));
    p.timing.ping_interval_ms = int(IntOption(args, "ping-period", 0, 2000, 100));
    // These texts stay as given for all pings of a fixed survey; in a moving survey the loop
    // replaces them before each record.
    p.gps.latitude = GpsText(args, "lat");
    p.gps.longitude = GpsText(args, "lon");
    p.gps.speed_knots = float(RealOption(args, "speed", 0.0, 1000.0, 3.0));
    p.gps.course_deg = float(RealOption(args, "course", 0.0, 359.9, 0.0));
    p.protocol.record_size_code = info->record_size_code;
    std::optional<SurveyPlan> plan = SurveyOptions(args);
    std::optional<SurveyMotion> motion;
    if (plan) {
      // The plan takes these values from the program and scene, so this has to follow the options
      // above, and the motion is made only once the plan is complete.
      plan->speed_kn = double(p.gps.speed_knots);
      plan->course_deg = double(p.gps.course_deg);
      plan->sonar_depth_m = double(p.settings.sonar_depth);
      plan->xdcr = p.head.xdcr;
      plan->bed_depth_m = scene.seabed_depth_m;
      motion.emplace(*plan);
    }
    // Depends on --crab being given and not on its value, so --crab 0 also writes headings, equal
    // to the course.
    const bool write_heading = plan && args.Has("crab");
    const long pings = IntOption(args, "pings", 0, 1'000'000, 10);
    const long frame_every = IntOption(args, "frame-every", 0, 1'000'000, 0);
    const bool pattern_frames = args.Has("pattern-frames");
    long frames = 0;
    int64_t ms = StartMs(args);

    // Written beside the target and renamed over it, so a failure never leaves half a file.
    const std::string temp = *out + ".part";
    // A part file left over from an earlier run is truncated and reused. The target itself is not
    // touched until the rename.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw Fail{*out + ": cannot create: " + std::strerror(errno)};
    bool ok = true;
    const int64_t start_ms = ms;
    // The first failed build or write ends the loop. With --pings 0 the body never runs and the
    // result is an empty file.
    for (long i = 0; i < pings && ok; ++i) {
      // A fresh copy for each ping, so that what Look puts into it for one position does not pile
      // up over the survey.
      orvolt::scene::Scene seen = scene;
      SurveyFix fix;
      if (motion) {
        // The position follows from the time since the first ping, in seconds: at the default 100
        // ms, the record with i = 10 is placed at 1.0 s. A period of 0 keeps every ping at the
        // start.
        fix = motion->At(double(ms - start_ms) / 1000.0);
        motion->Look(fix, seen);
        p.gps.latitude = orvolt::georef::LatitudeText(fix.position.latitude_deg);
        p.gps.longitude = orvolt::georef::LongitudeText(fix.position.longitude_deg);
        p.gps.course_deg = float(fix.course_deg);
      }
      // Fills the program's ping buffer and its size before the record is built. The ping index is
      // passed along with the scene.
      p.protocol.ping_buffer_size =
          orvolt::scene::SimulatePingBuffer(seen, head, uint64_t(i), p.protocol.ping_buffer);
      // With N = 5 the frame follows records i = 4, 9 and so on, the fifth and tenth. The test for
      // N above 0 comes first because a remainder by zero is undefined.
      const bool frame_follows = frame_every > 0 && (i + 1) % frame_every == 0;
      std::vector<uint8_t> frame;
      // Pattern frames are numbered by a count of their own starting at 1, whereas the small
      // frames vary with the record index, which starts at 0.
      if (frame_follows) frame = pattern_frames ? MakePatternFrame(++frames) : MakeFrame(i);
      const size_t size = orvolt::RecordSizeForCode(info->record_size_code);
      // The record is told the size of the frame behind it, so the frame must be made first; 0
      // means none follows. A record of any other length than expected counts as a failure.
      ok = orvolt::BuildCurrentRecord(p, TimeAt(ms), uint32_t(frame.size())) == size;
      // Written into the finished record, since building it earlier would not have kept the field.
      // Tenths are cut off, not rounded, so 123.47 degrees is stored as 1234, and the cap holds a
      // full 360.0 at 3599.
      if (write_heading)
        orvolt::StoreFlaggedBE16(p.record_out.data() + kRecordHeadingOffset,
                                 std::min(int(std::trunc(fix.heading_deg * 10.0)), 3599));
      ok = ok && orvolt::WriteFully(fd, std::span<const uint8_t>(p.record_out.data(), size)).written == size;
      // The frame goes directly behind its record, and a short write counts as a failure just like
      // an error.
      if (ok && !frame.empty()) ok = ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size());
      // The ping interval is also the step of the clock, so the record times and the ship's
      // movement stay in agreement.
      ms += p.timing.ping_interval_ms;
    }
    // close stands before the && so that it is called after a failed write too. Its result counts
    // because some write errors are reported only then.
    ok = ::close(fd) == 0 && ok;
    // After a failure the rename is not attempted. The part file lies in the target's directory,
    // so the rename stays within one file system and replaces an existing target in one step.
    if (!ok || std::rename(temp.c_str(), out->c_str()) != 0) {
      // Saved as text before std::remove, which may change errno.
      const std::string reason = std::strerror(errno);
      std::remove(temp.c_str());
      throw Fail{*out + ": write failed: " + reason};
    }
    return 0;
  } catch (const Fail& f) {
    std::fprintf(stderr, "q91tool gen: %s\n", f.message.c_str());
    // Bad options and failed writes both arrive here, so both exit with 2.
    return 2;
  }
}

}  // namespace q91tool
