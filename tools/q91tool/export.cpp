// q91tool export: plays .Q91 files through the program's own pipeline and writes the profile
// points of every valid ping as CSV (one row per point) or JSON Lines (one object per ping), with
// the ping's time, counter and navigation.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/ping_pipeline.h"
#include "args.h"
#include "beamforming/output_records.h"
#include "datafiles/playback.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/profile_display.h"
#include "manifest.h"
#include "platform/headless_host.h"
#include "platform/program_options.h"
#include "program.h"
#include "q91tool.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace q91tool {

namespace {

constexpr const char* kUsage =
    "usage: q91tool export FILE.Q91... --format csv|json [-o OUT] [--manifest FILE [--skip-done]]\n"
    "  Plays each file once through the program's own pipeline and writes, per valid ping, its\n"
    "  time, ping counter, position, speed and course, and per beam with a profile point: beam\n"
    "  index, angle (degrees), range (m, range scale applied), across-track distance and depth\n"
    "  (m, tilt applied) and the intensity when intensity output is on. CSV has one row per point\n"
    "  after a header line; json writes one object per ping (JSON Lines). Without -o each file's\n"
    "  points go to FILE.csv or FILE.jsonl beside it; with -o all go to OUT. Settings come from\n"
    "  Orvolt.INI in the current directory (defaults without one); nothing is sent.\n"
    "  --manifest FILE  append one JSON line per input as it finishes (see q91tool convert)\n"
    "  --skip-done      skip an input whose output still matches its manifest line (not with -o)\n"
    "  --strict         exit 1 also when a file had damage after its valid records\n"
    "  A file that cannot be played (missing, unreadable, a directory, empty, no valid record)\n"
    "  is named with the reason on standard error, gets no output and makes the exit 1;\n"
    "  damage after valid records is named and skipped. Usage errors exit 2.\n";

// The fourteen names stand in the order of WriteCsv's format string; a column added, dropped or
// moved here must change there too, or values land under the wrong heading.
constexpr const char* kCsvHeader =
    "time,ping,latitude,longitude,latitude_deg,longitude_deg,speed_kn,course_deg,beam,angle_deg,range_m,"
    "across_m,depth_m,intensity\n";

// Reads errno while printing, so it has to be called straight after the call that failed. It
// returns 1, which lets the caller hand the result back as the exit status.
int Fail(const char* message, const std::string& detail = {}) {
  std::fprintf(stderr, "q91tool export: %s%s%s: %s\n", message, detail.empty() ? "" : ": ", detail.c_str(),
               orvolt::SystemReason(errno).c_str());
  return 1;
}

std::string Text(const char* bytes, size_t length) {
  // The bytes are a fixed-width field that may fill its whole length without a terminator, so the
  // length bounds the search for one. A field of blanks ends up as an empty string, which Degrees
  // then turns into nullopt.
  std::string text(bytes, strnlen(bytes, length));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

// "dd.mm.mmmmm H" (latitude) or "ddd.mm.mmmmm H" (longitude) as signed decimal degrees.
std::optional<double> Degrees(const std::string& text) {
  int degrees = 0, minutes = 0;
  char fraction[8] = {}, hemisphere = 0;
  // The fraction is kept as digits, because reading "05" as a number would lose its leading zero.
  // Of more than seven digits the eighth lands in hemisphere, and the tests at the end then give
  // nullopt.
  if (std::sscanf(text.c_str(), "%d.%d.%7[0-9] %c", &degrees, &minutes, fraction, &hemisphere) != 4)
    return std::nullopt;
  // "045.06.70890 W" reads as 45 degrees, 6 minutes and fraction "70890", so 45 + 6.7089 / 60 =
  // 45.111815, and W makes it -45.111815.
  const double value =
      double(degrees) + (double(minutes) + std::atof((std::string("0.") + fraction).c_str())) / 60.0;
  if (hemisphere == 'S' || hemisphere == 'W') return -value;
  if (hemisphere == 'N' || hemisphere == 'E') return value;
  return std::nullopt;
}

// "dd-MMM-yyyy" "hh:mm:ss" ".hh" as "yyyy-mm-ddThh:mm:ss.hh".
std::string IsoTime(const orvolt::OutputHeader& h) {
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int day = 0, year = 0;
  char month[4] = {};
  std::sscanf(h.date.data(), "%d-%3[A-Za-z]-%d", &day, month, &year);
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (strncasecmp(month, kMonths[i], 3) == 0) m = i + 1;
  char out[40];
  // The precisions 8 and 3 limit how much of the time and hundredths fields is read, and the
  // hundredths text brings its own leading dot.
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%.8s%.3s", year, m, day, h.time.data(), h.hundredths.data());
  return out;
}

// What all points of one ping share: CSV repeats it on every row, JSON writes it once per object.
// The position is held both as the record's trimmed text and as degrees, the latter absent when
// the text does not parse.
struct PingRow {
  std::string time;
  uint32_t ping = 0;
  std::string latitude, longitude;
  std::optional<double> latitude_deg, longitude_deg;
  double speed = 0.0, course = 0.0;
};

// One beam's profile point, with the angle in degrees and the distances in metres. PingPoints
// works out across and depth from angle and range, so the four belong together.
struct Point {
  int beam = 0;
  double angle = 0.0, range = 0.0, across = 0.0, depth = 0.0;
  int intensity = -1;  // -1: intensity output off
};

std::string Number(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The caller chooses the text for a missing value, as CSV wants an empty cell and JSON the word
// null. Seven decimals of a degree of latitude resolve about a centimetre.
std::string Optional(const std::optional<double>& v, const char* none) {
  return v ? Number(*v, 7) : std::string(none);
}

// A ping without points adds no row here, whereas WriteJson still writes its object with an empty
// points array. The strings made for the arguments live until fprintf returns, so their c_str
// pointers hold.
void WriteCsv(FILE* out, const PingRow& p, const std::vector<Point>& points) {
  for (const Point& q : points) {
    std::fprintf(out, "%s,%u,%s,%s,%s,%s,%s,%s,%d,%s,%s,%s,%s,%s\n", p.time.c_str(), p.ping,
                 p.latitude.c_str(), p.longitude.c_str(), Optional(p.latitude_deg, "").c_str(),
                 Optional(p.longitude_deg, "").c_str(), Number(p.speed, 1).c_str(),
                 Number(p.course, 1).c_str(), q.beam, Number(q.angle, 3).c_str(), Number(q.range, 3).c_str(),
                 Number(q.across, 3).c_str(), Number(q.depth, 3).c_str(),
                 q.intensity < 0 ? "" : std::to_string(q.intensity).c_str());
  }
}

void WriteJson(FILE* out, const PingRow& p, const std::vector<Point>& points) {
  std::fprintf(out,
               "{\"time\":\"%s\",\"ping\":%u,\"latitude\":\"%s\",\"longitude\":\"%s\",\"latitude_deg\":%s,"
               "\"longitude_deg\":%s,\"speed_kn\":%s,\"course_deg\":%s,\"points\":[",
               p.time.c_str(), p.ping, p.latitude.c_str(), p.longitude.c_str(),
               Optional(p.latitude_deg, "null").c_str(), Optional(p.longitude_deg, "null").c_str(),
               Number(p.speed, 1).c_str(), Number(p.course, 1).c_str());
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& q = points[i];
    std::fprintf(out, "%s{\"beam\":%d,\"angle_deg\":%s,\"range_m\":%s,\"across_m\":%s,\"depth_m\":%s",
                 i ? "," : "", q.beam, Number(q.angle, 3).c_str(), Number(q.range, 3).c_str(),
                 Number(q.across, 3).c_str(), Number(q.depth, 3).c_str());
    // With intensity output off the key is left out of the object altogether, where CSV keeps its
    // column and leaves the cell empty.
    if (q.intensity >= 0) std::fprintf(out, ",\"intensity\":%d", q.intensity);
    std::fputc('}', out);
  }
  std::fputs("]}\n", out);
}

// The program as start-up leaves it for a file played with the settings of Orvolt.INI, as a
// batch run: no socket is opened and nothing is sent.
void StartProgram(orvolt::Program& program, orvolt::HeadlessHost& host) {
  using namespace orvolt;
  for (const WindowTableEntry& w : WindowTable()) host.CreateWindow(w.id, w.definition);
  program.run.batch = true;
  LocateSettingsFile(program);
  LoadDefaults(program);
  // Defaults are loaded first so that whatever the settings file gives replaces them, and a run
  // without the file keeps them.
  LoadSettings(program);
  // Comes after LoadSettings, so that values from the settings file cannot undo what it sets for
  // offline playing.
  q91tool::PlayFileOffline(program.settings);
  InitDisplay(program);
  ComputeApexShift(program);
  SelectColorTable(program, host);
  RedrawDisplay(program);
}

// The points of the ping just played. The angles are the output record's: beam 0 at the negative
// end of the sector, half a beam step in, with the tilt.
std::vector<Point> PingPoints(orvolt::Program& program, const orvolt::OutputHeader& h) {
  // Half of a beam step in degrees, for steps of 0.25, 0.5 and 1 degree. The clamp below keeps a
  // step_size outside 0..2 within the table.
  static constexpr double kHalfStep[3] = {0.125, 0.25, 0.5};
  // A 120 degree sector with step_size 1 and no tilt starts at -60 + 0.25 = -59.75. With 240 beams
  // the step is 0.5, so the last beam lies at -59.75 + 239 * 0.5 = 59.75, symmetric about the
  // middle.
  const double a0 = -double(h.sector_deg) / 2 + kHalfStep[std::clamp(h.step_size, 0, 2)] + h.profile_tilt_deg;
  const double step = double(h.sector_deg) / std::max(h.nbeams, 1);
  // A displayed range of 30 m over 500 samples gives 0.06 m per sample. The lower bound of 1, here
  // and for the beams, prevents a division by zero.
  const double metres_per_sample = double(h.displayed_range_m) / std::max(h.nsamp, 1);
  const bool intensities = program.settings.profile_point_intensity_output;
  std::vector<Point> points;
  for (int k = 0; k < h.nbeams; ++k) {
    // The point's range as a sample number. Zero or less means the beam has no point, so beam
    // numbers in the output can have gaps.
    const int r = program.signal.points.range[size_t(k)];
    if (r <= 0) continue;
    Point q;
    q.beam = k;
    q.angle = a0 + k * step;
    // The range scale applies to the samples alone and the offset is added afterwards in metres:
    // sample 250 at 0.06 m with scale 1 and offset 2 gives 17 m.
    q.range = double(r) * double(program.protocol.range_scale) * metres_per_sample + h.range_offset_m;
    const double a = q.angle * (M_PI / 180.0);
    // The angle counts from straight down, so a range of 15 m at 30 degrees is 7.5 m across and
    // 12.990 m deep. Negative angles give negative across distances.
    q.across = q.range * std::sin(a);
    q.depth = q.range * std::cos(a);
    if (intensities) q.intensity = program.signal.points.intensity[size_t(k)];
    points.push_back(q);
  }
  return points;
}

}  // namespace

// Each input passes through the same stages: the skip test, CheckInput, opening the output, a
// program of its own, then a walk over the records in which every usable ping is run through the
// pipeline and written. An input that fails is reported and counted, and the loop normally goes on
// to the next one.
int Export(int argc, char** argv) {
  const Args args(argc, argv, {"help", "skip-done", "strict"});
  if (args.Has("help")) return Usage(kUsage, 0);
  if (const std::string problem =
          args.UsageProblem({"format", "o", "manifest", "skip-done", "strict", "help"});
      !problem.empty())
    return UsageError("export", problem);
  const std::string manifest = args.Get("manifest").value_or("");
  const bool skip_done = args.Has("skip-done");
  // Skipping compares an input's output with its manifest line, so it needs a manifest, and it
  // cannot work with -o, where several inputs share one output.
  if (skip_done && manifest.empty()) return UsageError("export", "--skip-done needs --manifest");
  if (skip_done && args.Has("o")) return UsageError("export", "--skip-done does not go with -o");
  const std::string format = args.Get("format").value_or("");
  if (!args.Has("format")) return UsageError("export", "--format csv or --format json is needed");
  if (format != "csv" && format != "json")
    return UsageError("export", "bad --format '" + format + "' (csv or json)");
  if (args.Positional().empty()) return UsageError("export", "no FILE.Q91 given");
  const bool csv = format == "csv";
  const bool strict = args.Has("strict");
  const std::optional<std::string> single = args.Get("o");

  // The progress line rewrites itself with carriage returns, which suits a terminal and would
  // clutter a redirected log.
  const bool progress = isatty(STDERR_FILENO) != 0;
  // The single output is made with the first input that can be played, so that a run whose
  // inputs are all refused writes nothing.
  FILE* out = nullptr;
  // Only zero or not zero matters at the end. One input can add two, for instance damage under
  // --strict followed by a failed write.
  int failures = 0;
  const size_t files = args.Positional().size();
  for (size_t f = 0; f < files; ++f) {
    const std::string& path = args.Positional()[f];
    std::string own_name;
    if (!single) {
      own_name = path;
      // Drops a three-letter extension, so "dive.Q91" becomes "dive.csv" and "dive" also becomes
      // "dive.csv". A name that is nothing but ".Q91" is kept whole.
      if (own_name.size() > 4 && own_name[own_name.size() - 4] == '.') own_name.resize(own_name.size() - 4);
      own_name += csv ? ".csv" : ".jsonl";
    }
    const std::string output_name = single ? *single : own_name;
    // Ends an input whose output was at least attempted: it reports and counts a failure, then
    // records the result in the manifest. A manifest that cannot be appended to is reported here
    // without changing the exit status.
    auto finish = [&](bool ok, const std::string& problem) {
      if (!ok) {
        std::fprintf(stderr, "q91tool export: %s: %s\n", path.c_str(), problem.c_str());
        ++failures;
      }
      if (!manifest.empty() && !AppendManifest(manifest, FinishedEntry(path, output_name, ok, problem)))
        std::fprintf(stderr, "q91tool export: cannot append to %s\n", manifest.c_str());
    };
    // Tested before CheckInput and before any open, so a finished output is not truncated.
    if (skip_done && AlreadyDone(manifest, path, own_name)) {
      ManifestEntry entry = FinishedEntry(path, own_name, true, "done before");
      entry.status = "skipped";
      AppendManifest(manifest, entry);
      continue;
    }
    bool damaged = false;
    // A problem means there is nothing to play, and the manifest entry then carries an empty
    // output name because no output exists. Damage after valid records comes back through the flag
    // instead, and the file is still exported.
    if (const std::string problem = CheckInput("export", path, &damaged); !problem.empty()) {
      ++failures;  // named already
      if (!manifest.empty()) AppendManifest(manifest, FinishedEntry(path, "", false, problem));
      continue;
    }
    if (damaged && strict) ++failures;
    // With -o the stream stays open from one input to the next, so the file is truncated and given
    // its CSV header once. Without -o it is null again for every input.
    if (out == nullptr) {
      out = std::fopen(output_name.c_str(), "w");
      if (out == nullptr) {
        finish(false, "cannot write " + output_name + ": " + orvolt::SystemReason(errno));
        // With -o the next input would need the same file, so the run ends; otherwise the next
        // input has its own output to try.
        if (single) break;
        continue;
      }
      if (csv) std::fputs(kCsvHeader, out);
    }
    // A new program and host for each file keep settings, navigation and ping state of one file
    // from reaching the next.
    auto program = orvolt::MakeProgram();
    orvolt::HeadlessHost host;
    StartProgram(*program, host);
    long total = 0, played = 0;
    // An extra pass that just counts the records for the progress line. The lambda's comma
    // expression counts and then returns true, which keeps the walk going.
    if (progress) WalkRecords(path, [&](const WalkedRecord&) { return ++total, true; });
    WalkRecords(path, [&](const WalkedRecord& w) {
      ++played;
      if (progress)
        std::fprintf(stderr, "\r%zu/%zu %s: %ld/%ld records", f + 1, files, path.c_str(), played, total);
      if (w.ping_problem != nullptr) return true;
      // The order matters: the record's head fields and ping buffer go into the program first, the
      // pipeline works on them, and the header and points are read from the program afterwards,
      // before the next record replaces them.
      orvolt::ApplyHeadFields(*program, host, w.record->head);
      orvolt::TakeRecordPingBuffer(*program, w.record->head, w.record->Record());
      orvolt::PingPipeline(*program, host);
      // Without a valid ping or with profile detection off nothing is written, not even an empty
      // JSON object.
      if (!program->protocol.ping_valid || !program->settings.profile_point_detection) return true;
      const orvolt::OutputHeader h = orvolt::CurrentOutputHeader(*program);
      PingRow row;
      row.time = IsoTime(h);
      row.ping = h.ping_counter;
      row.latitude = Text(h.latitude.data(), h.latitude.size());
      row.longitude = Text(h.longitude.data(), h.longitude.size());
      row.latitude_deg = Degrees(row.latitude);
      row.longitude_deg = Degrees(row.longitude);
      row.speed = double(h.speed_knots);
      row.course = double(h.course_deg);
      const std::vector<Point> points = PingPoints(*program, h);
      if (csv)
        WriteCsv(out, row, points);
      else
        WriteJson(out, row, points);
      return true;
    });
    if (progress) std::fputc('\n', stderr);
    if (single) {
      // Flushing after each input makes a write error show up under the input being exported, and
      // before its manifest entry is made.
      finish(std::fflush(out) == 0, "cannot write " + output_name);
    } else {
      // The last buffered data is written by fclose, so its result decides whether the output is
      // complete. Clearing the pointer makes the next input open its own file.
      const bool closed = std::fclose(out) == 0;
      out = nullptr;
      finish(closed, "cannot write " + own_name);
    }
  }
  if (single && out != nullptr && std::fclose(out) != 0) return Fail("cannot write", *single);
  return failures == 0 ? 0 : 1;
}

}  // namespace q91tool
