// q91tool render: plays records of a .Q91 file through the program's own display processing and
// writes the display image as an indexed PNG through its image color table.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/ping_pipeline.h"
#include "args.h"
#include "datafiles/playback.h"
#include "datafiles/sonar_file.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/profile_display.h"
#include "platform/headless_host.h"
#include "program.h"
#include "q91tool.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace q91tool {

namespace {

constexpr const char* kRenderUsage =
    "usage: q91tool render FILE.Q91 (--record N -o OUT.png | --all -o DIR) [OPTIONS]\n"
    "Plays records 0..N through the display processing (averaging and persistence see the\n"
    "earlier pings) and writes the display image as a PNG. --all writes DIR/record_NNNNN.png\n"
    "for every record. Settings are the program's defaults, with:\n"
    "  --mode sector|linear|perspective|profile|beamtest   display mode (default sector)\n"
    "  --waterfall              Profile mode with the profile waterfall: the image carries its\n"
    "                           window lines and colour scale\n"
    "  --waterfall-png OUT      also write the waterfall image, as after the last record played\n"
    "                           (implies --waterfall)\n"
    "  --colors 0..8            color table (default 0, Norm Hi)\n"
    "  --grid                   draw the grid\n"
    "  --average N              pings averaged, 3..29; 1 switches averaging off (default 5)\n"
    "  --beamwidth 0..3         Wide, Normal, Narrow, Narrow Mixed (default 3)\n"
    "  --beams 480|240|120      (default 480)\n"
    "  --sector 30|60|90|120    sector size in degrees (default 120)\n";

const std::vector<std::string> kRenderOptions = {"record",    "all",           "o",         "mode",  "colors",
                                                 "grid",      "average",       "beamwidth", "beams", "sector",
                                                 "waterfall", "waterfall-png", "help"};

struct RenderOptions {
  std::string file;
  long record = -1;  // the record written; -1 with all
  bool all = false;
  std::string output;
  orvolt::DisplayMode mode = orvolt::DisplayMode::Sector;
  long colors = 0;
  bool grid = false;
  long average = 5;
  long beamwidth = 3;
  int step_size = 0;
  int sector_size = 3;
  bool waterfall = false;
  std::string waterfall_png;
};

int Fail(const char* message, const std::string& detail = {}) {
  std::fprintf(stderr, "q91tool render: %s%s%s\n", message, detail.empty() ? "" : ": ", detail.c_str());
  return 2;
}

// 0 when parsed; otherwise the exit code.
int ParseOptions(const Args& args, RenderOptions& o) {
  if (args.Positional().size() != 1) return Usage(kRenderUsage, 2);
  if (const auto unknown = args.Unknown(kRenderOptions); !unknown.empty())
    return Fail("unknown option", "--" + unknown[0]);
  o.file = args.Positional()[0];
  o.all = args.Has("all");
  if (const auto r = args.Get("record")) {
    if (o.all) return Fail("--record and --all exclude each other");
    if (!ParseInt(*r, 0, 100000000, o.record)) return Fail("bad --record", *r);
  } else if (!o.all) {
    return Fail("--record N or --all is needed");
  }
  const auto out = args.Get("o");
  if (!out) return Fail("-o is needed");
  o.output = *out;
  if (const auto m = args.Get("mode")) {
    static const std::pair<const char*, orvolt::DisplayMode> kModes[] = {
        {"sector", orvolt::DisplayMode::Sector},
        {"linear", orvolt::DisplayMode::Linear},
        {"perspective", orvolt::DisplayMode::Perspective},
        {"profile", orvolt::DisplayMode::Profile},
        {"beamtest", orvolt::DisplayMode::BeamTest}};
    bool found = false;
    for (const auto& [name, mode] : kModes) {
      if (*m == name) {
        o.mode = mode;
        found = true;
      }
    }
    if (!found) return Fail("bad --mode", *m);
  }
  if (const auto c = args.Get("colors"); c && !ParseInt(*c, 0, 8, o.colors)) return Fail("bad --colors", *c);
  o.grid = args.Has("grid");
  if (const auto a = args.Get("average"); a && (!ParseInt(*a, 1, 29, o.average) || o.average == 2))
    return Fail("bad --average (1 or 3..29)", *a);
  if (const auto b = args.Get("beamwidth"); b && !ParseInt(*b, 0, 3, o.beamwidth))
    return Fail("bad --beamwidth", *b);
  if (const auto b = args.Get("beams")) {
    long beams = 0;
    if (!ParseInt(*b, 0, 1000, beams) || (beams != 480 && beams != 240 && beams != 120))
      return Fail("bad --beams", *b);
    o.step_size = beams == 480 ? 0 : beams == 240 ? 1 : 2;
  }
  if (const auto s = args.Get("sector")) {
    long sector = 0;
    if (!ParseInt(*s, 0, 1000, sector) || sector % 30 != 0 || sector < 30 || sector > 120)
      return Fail("bad --sector", *s);
    o.sector_size = int(sector / 30 - 1);
  }
  o.waterfall = args.Has("waterfall");
  if (const auto w = args.Get("waterfall-png")) {
    o.waterfall_png = *w;
    o.waterfall = true;
  }
  if (o.waterfall && o.mode != orvolt::DisplayMode::Profile)
    return Fail("the waterfall needs --mode profile");
  return 0;
}

// The program as start-up leaves it for a file played with default settings. As a batch run it
// opens no output socket (every datagram send fails unsent); the addresses are loopback besides.
void StartProgram(orvolt::Program& program, orvolt::HeadlessHost& host, const RenderOptions& o) {
  using namespace orvolt;
  for (const WindowTableEntry& w : WindowTable()) host.CreateWindow(w.id, w.definition);
  program.host = &host;
  program.run.batch = true;
  LoadDefaults(program);
  Settings& s = program.settings;
  s.ip_address_sonar1 = "127.0.0.1";
  s.ip_address_output1 = "127.0.0.1";
  s.data_output_type = 0;
  s.run_mode = RunMode::File;
  s.previous_run_mode = RunMode::File;
  s.display_mode = o.mode;
  s.requested_display_mode = o.mode;
  s.color_table = int(o.colors);
  s.grid = o.grid;
  s.averaging_on = o.average != 1;
  if (o.average != 1) s.avg_filter_index = int(o.average);
  s.processing_mode = int(o.beamwidth);
  s.step_size = o.step_size;
  s.sector_size = o.sector_size;
  s.profile_waterfall = o.waterfall;

  InitDisplay(program);
  ComputeApexShift(program);
  SelectColorTable(program, host);
  RedrawDisplay(program);
}

bool WritePng(const std::string& path, const orvolt::Image8& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      const orvolt::Rgb c = image.color_table()[size_t(i)];
      palette[i] = png_color{c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) png_write_row(png, image.Row(y));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

std::string RecordPngPath(const std::string& directory, long index) {
  char name[32];
  std::snprintf(name, sizeof name, "record_%05ld.png", index);
  return (std::filesystem::path(directory) / name).string();
}

}  // namespace

int Render(int argc, char** argv) {
  const Args args(argc, argv, {"all", "grid", "waterfall", "help"});
  if (args.Has("help")) return Usage(kRenderUsage, 0);
  if (!args.Error().empty()) return Fail(args.Error().c_str());
  RenderOptions o;
  if (const int code = ParseOptions(args, o); code != 0) return code;

  const bool progress = o.all && isatty(STDERR_FILENO);
  long total = 0;
  if (o.all) {
    // The file is read ahead only to count its records for the progress bar.
    if (progress) WalkRecords(o.file, [&](const WalkedRecord&) { return ++total, true; });
    if (!orvolt::FileSource().Open(o.file)) return Fail("cannot open", o.file);
    std::error_code error;
    std::filesystem::create_directories(o.output, error);
    if (!std::filesystem::is_directory(o.output)) return Fail("cannot make the directory", o.output);
  }

  auto program = orvolt::MakeProgram();
  orvolt::HeadlessHost host;
  StartProgram(*program, host, o);

  bool written = false, failed = false;
  long rendered = 0;
  const WalkEnd end = WalkRecords(o.file, [&](const WalkedRecord& w) {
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
      ++rendered;
      if (progress) {
        const int width = 40, done = int(rendered * width / std::max(total, 1L));
        std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", done, "########################################",
                     width - done, "", rendered, total);
      }
      return true;
    }
    if (w.index < o.record) return true;
    written = WritePng(o.output, program->display.image);
    failed = !written;
    return false;
  });
  if (progress) std::fprintf(stderr, "\n");
  if (!end.opened) return Fail("cannot open", o.file);
  if (failed) return Fail("cannot write", o.output);
  if (!o.all && !written) return Fail("the file has fewer records than asked for", std::to_string(o.record));
  if (!o.waterfall_png.empty()) {
    orvolt::Image8& fall = program->profile_display.waterfall;
    fall.color_table() = program->display.image.color_table();
    if (!WritePng(o.waterfall_png, fall)) return Fail("cannot write", o.waterfall_png);
  }
  return 0;
}

}  // namespace q91tool
