// q91tool navplot and waterfall: the track plot of a file's positions (or of an NMEA log) and the
// Sidescan or Echo Sounder waterfall of a file's pings, drawn by the program's own window code
// and written as RGB PNG files.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "acquisition/ping_pipeline.h"
#include "args.h"
#include "beamforming/sidescan.h"
#include "datafiles/playback.h"
#include "datafiles/sonar_record.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "navigation/nmea.h"
#include "navigation/track_plotter.h"
#include "platform/headless_host.h"
#include "platform/program_options.h"
#include "program.h"
#include "q91tool.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace q91tool {

namespace {

// The ranges and defaults stated here are enforced separately in Navplot, so a change to one needs
// the same change in the other.
constexpr const char* kNavplotUsage =
    "usage: q91tool navplot (FILE.Q91 | --nmea LOG) -o OUT.png [OPTIONS]\n"
    "Plots the track of the positions in the file's records (or in an NMEA receiver log) as the\n"
    "Track Plotter window draws it, centred on the newest position.\n"
    "  --type gll|gga|rmc   the position sentence of the log (default rmc)\n"
    "  --zoom 0..10         scale 0.1 .. 10 pixels per metre (default: the largest that shows the track)\n"
    "  --size WxH           client area (default 640x480)\n";

// Waterfall holds the matching limits and defaults, 0..8 for the colors and 15..75 degrees for the
// side angle, and has to be kept in step with this text.
constexpr const char* kWaterfallUsage =
    "usage: q91tool waterfall FILE.Q91 --window sidescan|echosounder -o OUT.png [OPTIONS]\n"
    "Plays every record through the ping pipeline and writes the window's waterfall.\n"
    "  --size WxH           client area (default 360x200 sidescan, 300x200 echo sounder)\n"
    "  --colors 0..8        color table (default 0, Norm Hi)\n"
    "  --side-angle DEG     side beam angle 15..75 (default 22.5)\n"
    "  --direction-icon     draw where the side beams look, as the window does under the mouse\n";

int Fail(const char* verb, const std::string& message) {
  return UsageError(verb, message);
}

// The picture could not be written: the system's reason, exit 1.
int CannotWrite(const char* verb, const std::string& path) {
  std::fprintf(stderr, "q91tool %s: cannot write %s: %s\n", verb, path.c_str(),
               orvolt::SystemReason(errno).c_str());
  return 1;
}

// Splits at the first x and takes 30..4000 on either side, so "640x480" gives 640 by 480. The size
// is assigned only when both numbers pass, so a failed parse leaves the caller's default as it
// was.
bool ParseSize(const std::string& text, orvolt::Size& size) {
  const size_t x = text.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(text.substr(0, x), 30, 4000, w) || !ParseInt(text.substr(x + 1), 30, 4000, h))
    return false;
  size = orvolt::Size{int(w), int(h)};
  return true;
}

// The program's windows, the one drawn made with the given client size.
void CreateWindows(orvolt::HeadlessHost& host, orvolt::WindowId sized, orvolt::Size client) {
  using namespace orvolt;
  // The loop variable is a copy, so the frame can be changed below without touching the table's
  // own entry.
  for (WindowTableEntry entry : WindowTable()) {
    if (entry.id == sized) {
      // The table holds outer frames while the caller asks for a client area, so the window is
      // made once to measure it and then destroyed. If it measures 300x200 and 640x480 is wanted,
      // the frame grows by 340 to the right and 280 downwards; a smaller request gives negative
      // differences and shrinks it.
      host.CreateWindow(entry.id, entry.definition);
      const Size made = host.ClientSize(entry.id);
      host.DestroyWindow(entry.id);
      entry.definition.frame.right += client.width - made.width;
      entry.definition.frame.bottom += client.height - made.height;
    }
    host.CreateWindow(entry.id, entry.definition);
  }
  // Shown only after the whole table has been created, since the loop creates windows without
  // showing them.
  host.ShowWindow(sized);
}

// The order matters: the defaults are loaded first, the offline settings and the color table are
// laid over them, and only then is the display set up. SelectColorTable is given no table number,
// so color_table has to be in the settings before it is called.
void StartBatchProgram(orvolt::Program& program, orvolt::HeadlessHost& host, int colors) {
  using namespace orvolt;
  program.run.batch = true;
  LoadDefaults(program);
  Settings& s = program.settings;
  q91tool::PlayFileOffline(s);
  s.color_table = colors;
  InitDisplay(program);
  SelectColorTable(program, host);
}

// Writes 8-bit RGB without alpha, one row at a time. False covers a file that cannot be opened, a
// libpng failure and an error on closing; a failed run may leave a partial file behind.
bool WriteRgbPng(const std::string& path, const orvolt::Surface& surface) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = false;
  // Built before setjmp so that a libpng error, which jumps back there, does not skip the vector's
  // construction or destruction.
  std::vector<png_byte> row(size_t(surface.width()) * 3);
  // libpng reports errors by jumping back to this line, where setjmp then returns nonzero and the
  // block is passed over. ok becomes true only after the last libpng call in the block, so it is
  // still false after such a jump.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(surface.width()), png_uint_32(surface.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height(); ++y) {
      for (int x = 0; x < surface.width(); ++x) {
        const orvolt::Rgb c = surface.At(x, y);
        row[size_t(x) * 3] = c.r;
        row[size_t(x) * 3 + 1] = c.g;
        row[size_t(x) * 3 + 2] = c.b;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Reached on success and failure alike; libpng accepts null structures here, so a failed
  // creation needs no path of its own.
  png_destroy_write_struct(&png, &info);
  // fclose is tested first so that the file is closed even when ok is false. It also flushes the
  // last buffered bytes, so a full disk may show up only here.
  return std::fclose(file) == 0 && ok;
}

// The largest zoom at which every stored point lies inside the window around the newest one.
int FittingZoom(const orvolt::TrackState& track, orvolt::Size client) {
  // Starts at 1 and grows to the greatest distance, north and east separately, from the newest
  // position, which is the centre of the plot.
  long reach_n = 1, reach_e = 1;
  for (const orvolt::TrackPoint& p : track.ring) {
    // A point with either coordinate at zero is treated as an unused slot of the ring and does not
    // widen the reach.
    if (p.north == 0 || p.east == 0) continue;
    reach_n = std::max(reach_n, std::labs(long(p.north) - long(track.previous.north)));
    reach_e = std::max(reach_e, std::labs(long(p.east) - long(track.previous.east)));
  }
  // Tries the highest zoom first and takes the first that fits, leaving 12 pixels free at each
  // edge. For 640x480 the limits are 308 pixels east and 228 north, so at a scale of 1 a reach of
  // 300 by 100 fits and one of 308 does not. Zoom 0 is the answer when no higher one fits, without
  // being tested itself.
  for (int zoom = orvolt::kTrackZoomSteps - 1; zoom > 0; --zoom) {
    const float s = orvolt::TrackScale(zoom);
    if (float(reach_e) * s < float(client.width / 2 - 12) && float(reach_n) * s < float(client.height / 2 - 12))
      return zoom;
  }
  return 0;
}

}  // namespace

// Checks the options before any program is made, then collects the positions from one of two
// sources, picks the zoom and paints once. A file that cannot be read or written, or one without
// positions, gives exit code 1.
int Navplot(int argc, char** argv) {
  using namespace orvolt;
  const Args args(argc, argv, {"help"});
  if (args.Has("help")) return Usage(kNavplotUsage, 0);
  if (const std::string problem = args.UsageProblem({"nmea", "type", "zoom", "size", "o", "help"});
      !problem.empty())
    return Fail("navplot", problem);
  const auto out = args.Get("o");
  const auto nmea = args.Get("nmea");
  if (!out) return Fail("navplot", "-o is needed");
  // The equality is true when both sources are given or neither is. Two files together with --nmea
  // would pass it, since the count is then not 1, so more than one file is refused separately.
  if (nmea.has_value() == (args.Positional().size() == 1) || args.Positional().size() > 1)
    return Fail("navplot", "one FILE.Q91 or --nmea FILE is needed");
  int type = 2;
  if (const auto t = args.Get("type")) {
    // The numbers 0, 1 and 2 are what ApplyNmeaSentence takes as the sentence type; -1 marks an
    // unknown name.
    type = *t == "gll" ? 0 : *t == "gga" ? 1 : *t == "rmc" ? 2 : -1;
    if (type < 0) return Fail("navplot", "bad --type " + *t);
  }
  // Stays -1 when --zoom is absent, which later means fitting the zoom to the track; 0 is a valid
  // choice and could not serve as the mark.
  long zoom = -1;
  if (const auto z = args.Get("zoom"); z && !ParseInt(*z, 0, 10, zoom)) return Fail("navplot", "bad --zoom " + *z);
  Size client{640, 480};
  if (const auto s = args.Get("size"); s && !ParseSize(*s, client)) return Fail("navplot", "bad --size " + *s);

  auto program = MakeProgram();
  HeadlessHost host;
  CreateWindows(host, kTrackPlotterWindow, client);
  StartBatchProgram(*program, host, 0);
  // Set after StartBatchProgram, because the defaults loaded there could replace it.
  program->settings.track_plotter_window = true;

  long positions = 0;
  if (nmea) {
    std::ifstream in(*nmea, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "q91tool navplot: %s: %s\n", nmea->c_str(), SystemReason(errno).c_str());
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    program->settings.run_mode = RunMode::Head;  // a receiver's positions: the Head-mode jump filter
    NmeaLineBuffer line;
    for (const char c : bytes.str()) {
      const auto sentence = line.Push(uint8_t(c));
      // The line buffer takes single bytes and hands over a sentence when one is complete. A track
      // point is added only when that sentence composed a position, so other sentences in the log
      // do not repeat the previous one.
      if (sentence && ApplyNmeaSentence(program->gps, *sentence, type).position_composed) {
        AddTrackPoint(*program, host);
        ++positions;
      }
    }
  } else {
    if (!CheckInput("navplot", args.Positional()[0]).empty()) return 1;
    const WalkEnd end = WalkRecords(args.Positional()[0], [&](const WalkedRecord& w) {
      // ping_problem is not looked at: a record whose ping playback would skip can still supply a
      // position from its head.
      if (ApplyRecordHead(*program, w.record->head).navigation_taken) {
        AddTrackPoint(*program, host);
        ++positions;
      }
      return true;
    });
    if (!end.opened) return 1;
  }
  if (positions == 0) {
    std::fprintf(stderr, "q91tool navplot: no positions found\n");
    return 1;
  }
  // Has to wait until all points are in, because FittingZoom measures the stored points against
  // the newest one.
  program->track.zoom_index = zoom >= 0 ? int(zoom) : FittingZoom(program->track, client);
  TrackPlotterWindowProc(*program, host, Message{MessageType::Paint, kTrackPlotterWindow});
  if (!WriteRgbPng(*out, host.WindowSurface(kTrackPlotterWindow))) return CannotWrite("navplot", *out);
  std::printf("%ld positions, %s, %.1f pixels per metre\n", positions, out->c_str(),
              double(TrackScale(program->track.zoom_index)));
  return 0;
}

// Replays the file into one window's surface and saves what is there at the end. Options are
// checked before the input, and the input before the program is made. A file without a decodable
// ping still gives a picture and reports 0 pings.
int Waterfall(int argc, char** argv) {
  using namespace orvolt;
  const Args args(argc, argv, {"help", "direction-icon"});
  if (args.Has("help")) return Usage(kWaterfallUsage, 0);
  if (const std::string problem =
          args.UsageProblem({"window", "size", "colors", "side-angle", "direction-icon", "o", "help"});
      !problem.empty())
    return Fail("waterfall", problem);
  const auto out = args.Get("o");
  const auto window = args.Get("window");
  if (!out) return Fail("waterfall", "-o is needed");
  if (!window) return Fail("waterfall", "--window sidescan or --window echosounder is needed");
  if (args.Positional().size() != 1) return Fail("waterfall", "one FILE.Q91 is needed");
  if (*window != "sidescan" && *window != "echosounder") return Fail("waterfall", "bad --window " + *window);
  const bool sidescan = *window == "sidescan";
  const WindowId id = sidescan ? kSidescanWindow : kEchoSounderWindow;
  // The default depends on the window, so it is chosen before --size may replace it.
  Size client = sidescan ? Size{360, 200} : Size{300, 200};
  if (const auto s = args.Get("size"); s && !ParseSize(*s, client)) return Fail("waterfall", "bad --size " + *s);
  long colors = 0;
  if (const auto c = args.Get("colors"); c && !ParseInt(*c, 0, 8, colors)) return Fail("waterfall", "bad --colors " + *c);
  double side_angle = 22.5;
  if (const auto a = args.Get("side-angle"); a && !ParseDouble(*a, 15.0, 75.0, side_angle))
    return Fail("waterfall", "bad --side-angle " + *a);

  if (!CheckInput("waterfall", args.Positional()[0]).empty()) return 1;
  auto program = MakeProgram();
  HeadlessHost host;
  CreateWindows(host, id, client);
  StartBatchProgram(*program, host, int(colors));
  program->waterfalls.side_angle = float(side_angle);
  program->waterfalls.direction_icon = args.Has("direction-icon");
  // Sent before the first Paint so that the window knows its client area when it draws; the point
  // carries the width and height. The side angle and icon are already set by then.
  WaterfallWindowProc(*program, host, Message{MessageType::Size, id, 0, Point{client.width, client.height}});
  // The window as it first shows; every ping then scrolls and draws it.
  WaterfallWindowProc(*program, host, Message{MessageType::Paint, id});

  long pings = 0;
  const WalkEnd end = WalkRecords(args.Positional()[0], [&](const WalkedRecord& w) {
    // Returning true goes on to the next record; false would end the walk at the first ping that
    // does not decode.
    if (w.ping_problem != nullptr) return true;
    // The head's fields go in before the ping data, and both before the pipeline runs, so that a
    // ping is processed with its own record's settings and not those of the one before.
    ApplyHeadFields(*program, host, w.record->head);
    TakeRecordPingBuffer(*program, w.record->head, w.record->Record());
    PingPipeline(*program, host);
    ++pings;
    return true;
  });
  if (!end.opened) return 1;
  if (!WriteRgbPng(*out, host.WindowSurface(id))) return CannotWrite("waterfall", *out);
  std::printf("%ld pings, %s\n", pings, out->c_str());
  return 0;
}

}  // namespace q91tool
