// q91tool render: plays records of a .Q91 file through the program's own display processing and
// writes the display image as an indexed PNG through its image color table.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/ping_pipeline.h"
#include "acquisition/startup.h"
#include "args.h"
#include "datafiles/playback.h"
#include "datafiles/sonar_file.h"
#include "platform/headless_host.h"
#include "platform/program_options.h"
#include "program.h"
#include "q91tool.h"

namespace q91tool {

namespace {

// The limits named here are checked in ParseSettingOverrides and ParseOptions, so text and checks
// must be changed together.
constexpr const char* kRenderUsage =
    "usage: q91tool render FILE.Q91 (--record N -o OUT.png | --all -o DIR) [OPTIONS]\n"
    "Plays records 0..N through the display processing (averaging and persistence see the\n"
    "earlier pings) and writes the display image as a PNG. --all writes DIR/record_NNNNN.png\n"
    "for every record. The settings are the program's: Orvolt.INI in the current directory\n"
    "(display type, colours, grid, units, persistence, signal level, averaging, beamwidth,\n"
    "beams, sector, profile points ...; the defaults without one), never rewritten. As in\n"
    "the program's playback, each record's own Xdcr, range and gain are shown. These options\n"
    "override the file:\n"
    "  --mode sector|linear|perspective|profile|beamtest   display mode\n"
    "  --waterfall, --no-waterfall   Profile mode's waterfall: the image carries its window\n"
    "                           lines and colour scale\n"
    "  --waterfall-png OUT      also write the waterfall image, as after the last record played\n"
    "                           (implies --waterfall)\n"
    "  --colors 0..8            color table (0 Norm Hi)\n"
    "  --grid, --no-grid        draw the grid or not\n"
    "  --units meters|feet|yards  units of the range labels and grid\n"
    "  --persistence S          persistence in seconds, 0..600 (0 off)\n"
    "  --signal-level, --no-signal-level   the signal level overlay\n"
    "  --average N              pings averaged, 3..29; 1 switches averaging off\n"
    "  --beamwidth 0..3         Wide, Normal, Narrow, Narrow Mixed\n"
    "  --beams 480|240|120\n"
    "  --sector 30|60|90|120    sector size in degrees\n";

// The options that stand alone, without a value after them. A new one must be entered in
// kRenderOptions as well, which holds the names UsageProblem accepts.
const std::vector<std::string> kRenderFlags = {
    "all",       "grid",         "no-grid", "signal-level", "no-signal-level",
    "waterfall", "no-waterfall", "help",    "strict"};
const std::vector<std::string> kRenderOptions = {
    "record",    "all",   "o",           "mode",         "colors",          "grid",
    "no-grid",   "units", "persistence", "signal-level", "no-signal-level", "average",
    "beamwidth", "beams", "sector",      "waterfall",    "no-waterfall",    "waterfall-png",
    "strict",    "help"};

// The display modes render draws.
constexpr std::pair<const char*, orvolt::DisplayMode> kRenderModes[] = {
    {"sector", orvolt::DisplayMode::Sector},
    {"linear", orvolt::DisplayMode::Linear},
    {"perspective", orvolt::DisplayMode::Perspective},
    {"profile", orvolt::DisplayMode::Profile},
    {"beamtest", orvolt::DisplayMode::BeamTest}};

// Needed because the mode may come from the settings file, which can name a display mode missing
// from the table above.
bool Renders(orvolt::DisplayMode mode) {
  for (const auto& entry : kRenderModes)
    if (entry.second == mode) return true;
  return false;
}

// Settings given on the command line; each one given overrides the settings file.
struct SettingOverrides {
  std::optional<orvolt::DisplayMode> mode;
  std::optional<int> colors;
  std::optional<bool> grid;
  std::optional<orvolt::Units> units;
  std::optional<int> persistence;
  std::optional<bool> signal_level;
  std::optional<int> average;  // 1: averaging off
  std::optional<int> beamwidth;
  // An index, not a count of beams: 0 for 480, 1 for 240, 2 for 120.
  std::optional<int> step_size;
  // Also an index: 0 to 3 for 30, 60, 90 and 120 degrees.
  std::optional<int> sector_size;
  std::optional<bool> waterfall;
};

struct RenderOptions {
  std::string file;
  long record = -1;  // the record written; -1 with all
  bool all = false;
  // A PNG path with --record, a directory with --all.
  std::string output;
  SettingOverrides settings;
  // Empty when no waterfall image was asked for.
  std::string waterfall_png;
};

// A usage error, exit 2.
int Fail(const std::string& message, const std::string& detail = {}) {
  // With a detail the message reads like bad --mode 'x'; an empty detail leaves out the quotes as
  // well.
  return UsageError("render", detail.empty() ? message : message + " '" + detail + "'");
}

// A file that could not be written or made, with the system's reason; exit 1.
int CannotWrite(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "q91tool render: %s %s: %s\n", what.c_str(), path.c_str(),
               orvolt::SystemReason(errno).c_str());
  return 1;
}

// An on/off pair of flags: unset when neither is given.
bool ParseSwitch(const Args& args, const std::string& name, std::optional<bool>& out) {
  // The opposite flag is found by its name alone, so a pair must be spelled NAME and no-NAME. When
  // both are given, out keeps its value and the caller reports the conflict.
  const bool on = args.Has(name), off = args.Has("no-" + name);
  if (on && off) return false;
  if (on || off) out = on;
  return true;
}

// A number option within [lo, hi]; unset when not given. False on a bad value.
bool ParseNumber(const Args& args, const std::string& name, long lo, long hi, std::optional<int>& out) {
  // An absent option returns true, so false means that text was given. The callers rely on this
  // when they dereference args.Get for the error message.
  const auto text = args.Get(name);
  if (!text) return true;
  long value = 0;
  if (!ParseInt(*text, lo, hi, value)) return false;
  out = int(value);
  return true;
}

// 0 when parsed; otherwise the exit code.
int ParseSettingOverrides(const Args& args, SettingOverrides& o) {
  using orvolt::Units;
  if (const auto m = args.Get("mode")) {
    for (const auto& [name, mode] : kRenderModes)
      if (*m == name) o.mode = mode;
    // Still unset after the loop means that no name in the table matched.
    if (!o.mode) return Fail("bad --mode", *m);
  }
  if (!ParseNumber(args, "colors", 0, 8, o.colors)) return Fail("bad --colors", *args.Get("colors"));
  if (!ParseSwitch(args, "grid", o.grid)) return Fail("--grid and --no-grid exclude each other");
  if (const auto u = args.Get("units")) {
    static const std::pair<const char*, Units> kUnits[] = {
        {"meters", Units::Meters}, {"feet", Units::Feet}, {"yards", Units::Yards}};
    for (const auto& [name, units] : kUnits)
      if (*u == name) o.units = units;
    if (!o.units) return Fail("bad --units", *u);
  }
  if (!ParseNumber(args, "persistence", 0, 600, o.persistence))
    return Fail("bad --persistence", *args.Get("persistence"));
  if (!ParseSwitch(args, "signal-level", o.signal_level))
    return Fail("--signal-level and --no-signal-level exclude each other");
  // The range check lets 2 through, so it is refused separately: 1 means off, and averaging itself
  // starts at 3.
  if (!ParseNumber(args, "average", 1, 29, o.average) || o.average == 2)
    return Fail("bad --average (1 or 3..29)", *args.Get("average"));
  if (!ParseNumber(args, "beamwidth", 0, 3, o.beamwidth))
    return Fail("bad --beamwidth", *args.Get("beamwidth"));
  if (const auto b = args.Get("beams")) {
    long beams = 0;
    if (!ParseInt(*b, 0, 1000, beams) || (beams != 480 && beams != 240 && beams != 120))
      return Fail("bad --beams", *b);
    o.step_size = beams == 480 ? 0 : beams == 240 ? 1 : 2;
  }
  if (const auto s = args.Get("sector")) {
    long sector = 0;
    // 45 fails on the remainder, while 0 passes it and is caught by the lower bound. The accepted
    // 90 becomes 90 / 30 - 1 = 2.
    if (!ParseInt(*s, 0, 1000, sector) || sector % 30 != 0 || sector < 30 || sector > 120)
      return Fail("bad --sector", *s);
    o.sector_size = int(sector / 30 - 1);
  }
  return 0;
}

// 0 when parsed; otherwise the exit code.
int ParseOptions(const Args& args, RenderOptions& o) {
  if (const std::string problem = args.UsageProblem(kRenderOptions); !problem.empty()) return Fail(problem);
  if (args.Positional().size() != 1)
    return Fail(args.Positional().empty() ? "no FILE.Q91 given" : "one FILE.Q91 only");
  o.file = args.Positional()[0];
  o.all = args.Has("all");
  if (const auto r = args.Get("record")) {
    if (o.all) return Fail("--record and --all exclude each other");
    // With --all this is not reached, and record keeps its -1.
    if (!ParseInt(*r, 0, 100000000, o.record)) return Fail("bad --record", *r);
  } else if (!o.all) {
    return Fail("--record N or --all is needed");
  }
  const auto out = args.Get("o");
  if (!out) return Fail("-o is needed");
  o.output = *out;
  if (!ParseSwitch(args, "waterfall", o.settings.waterfall))
    return Fail("--waterfall and --no-waterfall exclude each other");
  // Read after the on/off pair, because asking for the waterfall image turns the waterfall on
  // whatever the pair said.
  if (const auto w = args.Get("waterfall-png")) {
    o.waterfall_png = *w;
    o.settings.waterfall = true;
  }
  if (const int code = ParseSettingOverrides(args, o.settings); code != 0) return code;
  // Catches only a mode given on the command line. Without --mode the settings file decides, which
  // is not loaded yet, so Render checks again before writing the waterfall image.
  if (o.settings.waterfall.value_or(false) && o.settings.mode && *o.settings.mode != orvolt::DisplayMode::Profile)
    return Fail("the waterfall needs --mode profile");
  return 0;
}

// The command line's settings over the loaded ones, with the flags each one carries, as the
// settings file's own fix-ups set them. A display mode render does not draw becomes Sector.
void ApplyOverrides(orvolt::Settings& s, const SettingOverrides& o) {
  if (o.mode) s.display_mode = *o.mode;
  // Applied even without --mode, since the loaded settings may hold a mode that is not drawn here.
  // The requested mode is then set to match, so the two do not disagree.
  if (!Renders(s.display_mode)) s.display_mode = orvolt::DisplayMode::Sector;
  s.requested_display_mode = s.display_mode;
  if (o.colors) s.color_table = *o.colors;
  if (o.grid) s.grid = *o.grid;
  if (o.units) s.units = *o.units;
  if (o.persistence) {
    s.persistence = *o.persistence;
    // The switch follows the value: 0 seconds turns persistence off, 5 turns it on.
    s.persistence_on = s.persistence != 0;
  }
  if (o.signal_level) {
    s.signal_level_overlay = s.signal_level_on = *o.signal_level;
    s.signal_level_overlay_2 = false;
  }
  if (o.average) {
    // 1 only switches averaging off and leaves the loaded filter index alone; 5 switches it on
    // with index 5.
    s.averaging_on = *o.average != 1;
    if (s.averaging_on) s.avg_filter_index = *o.average;
  }
  if (o.beamwidth) s.processing_mode = *o.beamwidth;
  if (o.step_size) s.step_size = *o.step_size;
  if (o.sector_size) s.sector_size = *o.sector_size;
  if (o.waterfall) s.profile_waterfall = *o.waterfall;
}

// The program as the start-up of `orvolt FILE` leaves it, with the command line's settings over
// Orvolt.INI's: the same windows and settings load as the program and q91tool convert, then the
// display prepared from the result and the fresh start of a file's playback. As a batch run it
// opens no output socket and never rewrites the settings file; nothing is output besides.
void StartProgram(orvolt::Program& program, orvolt::HeadlessHost& host, const SettingOverrides& overrides) {
  using namespace orvolt;
  program.run.batch = true;
  CreateProgramWindows(program, host);
  Settings& s = program.settings;
  // This and the overrides come after CreateProgramWindows, because the settings loaded there
  // would replace them, and before PrepareDisplay, which works from the finished settings.
  q91tool::PlayFileOffline(s);
  ApplyOverrides(s, overrides);
  PrepareDisplay(program, host);
  ResetForNewFile(program, host);
}

// Writes the pixels as palette indices, so the picture keeps the image's own color table. False
// means that the file could not be opened, written in full or closed.
bool WritePng(const std::string& path, const orvolt::Image8& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = false;
  // A libpng error jumps back here with a nonzero value and skips the block. Objects with
  // destructors are kept out of the block, because such a jump would not run them.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are written, so every 8-bit pixel value has a color in the file.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      const orvolt::Rgb c = image.color_table()[size_t(i)];
      palette[i] = png_color{c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // Rows are handed over as they lie in memory, one byte per pixel, with no copy in between.
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.Row(y));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // The file is closed whether or not the writing succeeded, and a failed close makes the result
  // false, since buffered data may be lost with it.
  return std::fclose(file) == 0 && ok;
}

std::string RecordPngPath(const std::string& directory, long index) {
  char name[32];
  // Five digits are a minimum: record 7 gives record_00007.png and record 123456 gives
  // record_123456.png. Names therefore sort in record order up to 99999.
  std::snprintf(name, sizeof name, "record_%05ld.png", index);
  return (std::filesystem::path(directory) / name).string();
}

}  // namespace

// One walk through the file serves both forms: --all saves the image after each record, while
// --record plays up to the one wanted, saves it and stops. Options, input and output directory are
// checked before the program is started.
int Render(int argc, char** argv) {
  const Args args(argc, argv, kRenderFlags);
  if (args.Has("help")) return Usage(kRenderUsage, 0);
  RenderOptions o;
  if (const int code = ParseOptions(args, o); code != 0) return code;
  // Kept for the exit code at the end: damage that CheckInput lets pass does not stop the
  // rendering.
  bool damaged = false;
  if (!CheckInput("render", o.file, &damaged).empty()) return 1;

  // The bar is drawn only for --all and only on a terminal, so redirected error output stays free
  // of it and the counting pass is saved.
  const bool progress = o.all && isatty(STDERR_FILENO);
  long total = 0;
  if (o.all) {
    // The file is read ahead only to count its records for the progress bar.
    if (progress) WalkRecords(o.file, [&](const WalkedRecord&) { return ++total, true; });
    std::error_code error;
    std::filesystem::create_directories(o.output, error);
    // Looks at the result and not at what create_directories returns, which is false also for a
    // directory that was already there.
    if (!std::filesystem::is_directory(o.output)) {
      // CannotWrite takes its reason from errno, which the error_code form of the call does not
      // promise to set.
      errno = error ? error.value() : ENOTDIR;
      return CannotWrite("cannot make the directory", o.output);
    }
  }

  auto program = orvolt::MakeProgram();
  orvolt::HeadlessHost host;
  StartProgram(*program, host, o.settings);

  bool written = false, failed = false;
  long rendered = 0, records = 0;
  WalkRecords(o.file, [&](const WalkedRecord& w) {
    // Index plus one is the number of records seen so far, needed for the message when the wanted
    // record does not exist.
    records = w.index + 1;
    // A record that playback would skip leaves the image as the ping before it left it. It is
    // still written under its own number below, so the file names match the record numbers without
    // gaps.
    if (w.ping_problem == nullptr) {
      orvolt::ApplyHeadFields(*program, host, w.record->head);
      orvolt::TakeRecordPingBuffer(*program, w.record->head, w.record->Record());
      orvolt::PingPipeline(*program, host);
    }
    if (o.all) {
      if (!WritePng(RecordPngPath(o.output, w.index), program->display.image)) {
        failed = true;
        return false;
      }
      // Counted only after a successful write, so after a failure rendered is the index of the
      // record that failed. If the third write fails it is 2, and the message below names
      // record_00002.png.
      ++rendered;
      if (progress) {
        // With 50 of 200 done the bar has 50 * 40 / 200 = 10 marks and 30 spaces. The max keeps
        // the division valid if the count is 0, and the carriage return draws each state over the
        // last.
        const int width = 40, done = int(rendered * width / std::max(total, 1L));
        std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", done, "########################################",
                     width - done, "", rendered, total);
      }
      return true;
    }
    // Earlier records have been through the pipeline above but are not saved; averaging and
    // persistence need them.
    if (w.index < o.record) return true;
    written = WritePng(o.output, program->display.image);
    failed = !written;
    // Ends the walk after the write whether it succeeded or not, so later records do not change
    // the image.
    return false;
  });
  if (progress) std::fprintf(stderr, "\n");
  if (failed) return CannotWrite("cannot write", o.all ? RecordPngPath(o.output, rendered) : o.output);
  // Reached when the walk ended before the wanted record: in a file of 10 the last index is 9, so
  // --record 10 ends here.
  if (!o.all && !written) {
    std::fprintf(stderr, "q91tool render: %s: no record %ld (the file has %ld)\n", o.file.c_str(), o.record,
                 records);
    return 1;
  }
  if (!o.waterfall_png.empty()) {
    // The mode may have come from the settings file, so it is checked on the settings in use. The
    // display image has already been written by this point.
    if (program->settings.display_mode != orvolt::DisplayMode::Profile)
      return Fail("the waterfall needs the Profile display mode");
    orvolt::Image8& fall = program->profile_display.waterfall;
    // The waterfall gets the display image's color table so that both pictures show the same
    // colors. fall is a reference, so this changes the program's own image.
    fall.color_table() = program->display.image.color_table();
    if (!WritePng(o.waterfall_png, fall)) return CannotWrite("cannot write", o.waterfall_png);
  }
  // With --strict a damaged input gives 1 even though the pictures were written; without it damage
  // does not affect the exit code here.
  return damaged && args.Has("strict") ? 1 : 0;
}

}  // namespace q91tool
