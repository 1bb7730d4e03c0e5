/*
 * Turns the fixed-layout GPS texts into metres north and west, filters them into a ring of points
 * and draws them in the plotter window. A new position is stored first and plotted second:
 * plotting adds one line piece to the picture, or re-centres and repaints everything from the ring
 * when the point nears the border. The marker is painted over saved pixels, so the saved pixels,
 * the marker's place and the origin must change together. Grid and points use the same conversion,
 * which keeps them aligned.
 */
#include "navigation/track_plotter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/menu_ids.h"
#include "model/window_ids.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr uint8_t kBackground = 0x7D;
constexpr uint8_t kGridDots = 0x79;
constexpr uint8_t kMinuteLines = 0x80;
constexpr uint8_t kTrackLine = 0x77;
constexpr uint8_t kMarker = 0x7B;
constexpr uint8_t kGridText = 0x7A;
// Pixels per metre for each zoom index, rising, so a higher index shows a smaller area; the
// starting index 5 gives 1.0.
constexpr float kScales[kTrackZoomSteps] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f};

// Anything but a digit counts as 0, so blanks and unset bytes still give a number. From '
// 12.34.56780 N', first 4 and count 2 give 34, first 7 and count 5 give 56780.
int Digits(const std::array<char, kGpsTextLength>& text, int first, int count) {
  int v = 0;
  for (int i = first; i < first + count; ++i) {
    const char c = text[size_t(i)];
    v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return v;
}

// The whole degrees and minutes of both texts, the grid's reference.
struct Reference {
  int lat_deg, lat_min, lon_deg, lon_min;
  bool south, east;
};

Reference ReferenceOf(const GpsSnapshot& gps) {
  return {Digits(gps.latitude, 1, 2), Digits(gps.latitude, 4, 2), Digits(gps.longitude, 0, 3),
          Digits(gps.longitude, 4, 2), gps.latitude[13] == 'S', gps.longitude[13] == 'E'};
}

struct PlotFrame {
  int width, height, cx, cy;
  float scale;
  TrackPoint origin;
  // Both axes subtract the point from the origin: north grows upwards while screen y grows
  // downwards, and east grows towards the west. With cy 200 and scale 2, a point 30 m north of the
  // origin lands at y 140.
  Point ToScreen(TrackPoint p) const {
    return Point{int(std::trunc(float(cx) + float(origin.east - p.east) * scale)),
                 int(std::trunc(float(cy) + float(origin.north - p.north) * scale))};
  }
};

PlotFrame FrameOf(const TrackState& track, Size client) {
  return PlotFrame{client.width, client.height, client.width / 2, client.height / 2, TrackScale(track.zoom_index),
                   track.origin};
}

bool PlotterOn(const Program& program) { return program.settings.track_plotter_window; }

// Lines at value = base + k * step (k any integer) whose screen coordinate lies within lo..hi.
template <typename Draw>
void EachLine(double base, double step, double origin, double centre, double scale, int lo, int hi, Draw draw) {
  // screen = centre + (origin - value) * scale
  const double v_lo = origin - (double(hi) - centre) / scale;
  // Screen falls as value grows, so the low value comes from hi and the high one from lo. Base 0,
  // step 50, origin 120, centre 100, scale 1 and 1..198 give values 22 to 219, so k runs from 1 to
  // 4 and the pixels are 170, 120, 70 and 20.
  const double v_hi = origin - (double(lo) - centre) / scale;
  const long k_first = long(std::ceil((v_lo - base) / step));
  const long k_last = long(std::floor((v_hi - base) / step));
  // The cap bounds the work when the step gets tiny, as the east minute step does close to a pole.
  for (long k = k_first; k <= k_last && k - k_first < 4000; ++k) {
    const int pixel = int(std::trunc(centre + (origin - (base + double(k) * step)) * scale));
    if (pixel >= lo && pixel <= hi) draw(pixel);
  }
}

void DrawGrid(DeviceContext& dc, const PlotFrame& f, const Reference& r) {
  const int division = GridDivision(f.scale);
  const double cos_lat = std::cos(double(r.lat_deg) * 0.01745329);
  // The same sign rules as the points, so the lines fall where the positions do.
  const double n_sign = r.south ? -1.0 : 1.0;
  const double e_sign = r.east ? -1.0 : 1.0;
  // The current position without its minute fraction, so a minute line passes through it and the
  // dotted divisions count from there. A minute is 1852 m and a degree 60 of them, 111120 m.
  const double n_ref = n_sign * (double(r.lat_deg) * 111120.0 + double(r.lat_min) * 1852.0);
  const double e_ref = e_sign * cos_lat * (double(r.lon_deg) * 111120.0 + double(r.lon_min) * 1852.0);
  const int x_lo = 1, x_hi = f.width - 2, y_lo = 1, y_hi = f.height - 2;
  const Color dots = Color::Index(kGridDots);
  EachLine(n_ref, division, f.origin.north, f.cy, double(f.scale), y_lo, y_hi, [&](int y) {
    for (int x = x_lo; x <= x_hi; x += 2) dc.SetPixel(x, y, dots);
  });
  EachLine(e_ref, division, f.origin.east, f.cx, double(f.scale), x_lo, x_hi, [&](int x) {
    for (int y = y_lo; y <= y_hi; y += 2) dc.SetPixel(x, y, dots);
  });
  dc.SetPen(Color::Index(kMinuteLines));
  EachLine(n_ref, 1852.0, f.origin.north, f.cy, double(f.scale), y_lo, y_hi, [&](int y) {
    dc.MoveTo(x_lo, y);
    dc.LineTo(x_hi + 1, y);
  });
  // A minute of longitude shrinks with the cosine of the latitude. It must be the whole-degree
  // cosine that LocalPosition uses, or lines and points would drift apart.
  EachLine(e_ref, cos_lat * 1852.0, f.origin.east, f.cx, double(f.scale), x_lo, x_hi, [&](int x) {
    dc.MoveTo(x, y_lo);
    dc.LineTo(x, y_hi + 1);
  });
  char text[32];
  std::snprintf(text, sizeof text, "%d M/DIV", division);
  dc.SelectFont(FontId::Interface);
  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::Index(kGridText));
  dc.TextOut(2, 2, text);
}

// The pixels are saved before the fill covers them. There is room for one marker only, so the old
// one must be restored, or the whole picture repainted, before the next is saved.
void SaveAndDrawMarker(TrackState& track, Surface& surface, DeviceContext& dc, Point p) {
  const int half = kMarkerSize / 2;
  for (int dy = 0; dy < kMarkerSize; ++dy)
    for (int dx = 0; dx < kMarkerSize; ++dx) {
      const int x = p.x - half + dx, y = p.y - half + dy;
      const bool inside = x >= 0 && y >= 0 && x < surface.width() && y < surface.height();
      track.under_marker[size_t(dy * kMarkerSize + dx)] = inside ? surface.Row(y)[x] : 0;
    }
  dc.FillRect(Rect{p.x - half, p.y - half, p.x - half + kMarkerSize, p.y - half + kMarkerSize},
              Color::Index(kMarker));
}

// Needs the same point the marker was saved at. Places outside the surface were saved as 0 and are
// skipped here.
void RestoreUnderMarker(const TrackState& track, Surface& surface, Point p) {
  const int half = kMarkerSize / 2;
  for (int dy = 0; dy < kMarkerSize; ++dy)
    for (int dx = 0; dx < kMarkerSize; ++dx) {
      const int x = p.x - half + dx, y = p.y - half + dy;
      if (x >= 0 && y >= 0 && x < surface.width() && y < surface.height())
        surface.Row(y)[x] = track.under_marker[size_t(dy * kMarkerSize + dx)];
    }
}

// The old marker pixel belongs to the old origin, so it is forgotten; otherwise the next line
// piece would start from the wrong place.
void Recentre(TrackState& track) {
  track.origin = track.previous;
  track.previous_pixel_known = false;
}

}  // namespace

TrackPoint LocalPosition(const std::array<char, kGpsTextLength>& latitude,
                         const std::array<char, kGpsTextLength>& longitude) {
  const int lat_deg = Digits(latitude, 1, 2), lat_min = Digits(latitude, 4, 2), lat_frac = Digits(latitude, 7, 5);
  const int lon_deg = Digits(longitude, 0, 3), lon_min = Digits(longitude, 4, 2),
            lon_frac = Digits(longitude, 7, 5);
  TrackPoint p;
  // The five fraction digits count 1/100000 minute, 0.01852 m each. ' 12.34.56780 N' gives 1051.57
  // + 1333440 + 62968, cut to 1397459 m.
  p.north = int32_t(std::trunc(double(lat_frac) * 0.01852 + double(lat_deg) * 111120.0 + double(lat_min) * 1852.0));
  if (latitude[13] == 'S') p.north = -p.north;
  p.east = int32_t(std::trunc(std::cos(double(lat_deg) * 0.01745329) *
                              (double(lon_frac) * 0.01852 + double(lon_deg) * 111120.0 + double(lon_min) * 1852.0)));
  if (longitude[13] == 'E') p.east = -p.east;
  return p;
}

float TrackScale(int zoom_index) { return kScales[zoom_index < 0 ? 0 : zoom_index > 10 ? 10 : zoom_index]; }

// Keeps a division between 20 and 100 pixels wide over the scale table: 200 m at 0.1 gives 20
// pixels, 10 m at 10.0 gives 100.
int GridDivision(float s) {
  if (s >= 4.0f) return 10;
  if (s >= 1.5f) return 20;
  if (s >= 1.0f) return 50;
  if (s >= 0.5f) return 100;
  return 200;
}

bool StoreTrackPoint(TrackState& track, TrackPoint point, bool file_mode) {
  const long dn = std::labs(long(point.north) - long(track.previous.north));
  const long de = std::labs(long(point.east) - long(track.previous.east));
  bool cleared = false;
  if (!track.started || dn > 1000 || de > 1000) {
    // The write position stays where it is: the ring wraps, and the emptied entries are skipped
    // when drawing.
    track.ring.fill(TrackPoint{});
    track.origin = point;
    track.previous_pixel_known = false;
    track.jump_count = 0;
    track.started = true;
    cleared = true;
  } else if (dn > 25 || de > 25) {
    // A step of 26 to 1000 m is held back by storing the previous point again. The sixth such step
    // (the eleventh in File mode) is accepted and resets the count; smaller steps in between leave
    // the count alone.
    if (++track.jump_count > (file_mode ? 10 : 5))
      track.jump_count = 0;
    else
      point = track.previous;
  }
  track.ring[size_t(track.write_position)] = point;
  // After this the write position names the oldest entry, which is where RedrawTrack starts.
  track.write_position = (track.write_position + 1) % kTrackPoints;
  track.previous = point;
  return cleared;
}

void AddTrackPoint(Program& program, Host& host) {
  const GpsSnapshot gps = CopyGpsFix(program.gps);
  const bool cleared = StoreTrackPoint(program.track, LocalPosition(gps.latitude, gps.longitude),
                                       program.settings.run_mode == RunMode::File);
  if (cleared) RedrawTrack(program, host);
}

// The old points stay in the ring, and on the screen, until the next stored point clears them.
void RestartTrack(Program& program) { program.track.started = false; }

void ClearTrackPoints(Program& program) {
  TrackState& track = program.track;
  track.ring.fill(TrackPoint{});
  track.write_position = 0;
  track.previous = TrackPoint{};
  track.previous_pixel_known = false;
}

void PlotNewestPoint(Program& program, Host& host, bool continue_line) {
  TrackState& track = program.track;
  if (!continue_line) track.previous_pixel_known = false;
  const Size client = host.ClientSize(kTrackPlotterWindow);
  const PlotFrame f = FrameOf(track, client);
  const Point p = f.ToScreen(track.previous);
  // In a window 400 pixels wide, x from 10 to 389 may be drawn directly. Beyond that the full
  // redraw takes over and includes this point, which is already in the ring.
  if (p.x < 10 || p.y < 10 || p.x >= client.width - 10 || p.y >= client.height - 10) {
    Recentre(track);
    RedrawTrack(program, host);
    return;
  }
  if (!PlotterOn(program)) return;
  Surface& surface = host.WindowSurface(kTrackPlotterWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  if (track.previous_pixel_known) {
    // The order matters: the old marker is lifted first, or it would stay in the track, and the
    // line is drawn before the new marker saves its pixels, or lifting that marker would cut a gap
    // into the line.
    RestoreUnderMarker(track, surface, track.previous_pixel);
    dc.SetPen(Color::Index(kTrackLine), 3);
    dc.MoveTo(track.previous_pixel.x, track.previous_pixel.y);
    dc.LineTo(p.x, p.y);
  }
  SaveAndDrawMarker(track, surface, dc, p);
  track.previous_pixel = p;
  track.previous_pixel_known = true;
  host.Present(kTrackPlotterWindow, surface.Bounds());
}

void RedrawTrack(Program& program, Host& host) {
  if (!PlotterOn(program)) return;
  TrackState& track = program.track;
  Surface& surface = host.WindowSurface(kTrackPlotterWindow);
  const Size client = host.ClientSize(kTrackPlotterWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  dc.FillRect(Rect{0, 0, client.width, client.height}, Color::Index(kBackground));
  track.origin = track.previous;
  const PlotFrame f = FrameOf(track, client);
  DrawGrid(dc, f, ReferenceOf(CopyGpsFix(program.gps)));
  dc.SetPen(Color::Index(kTrackLine), 3);
  // Runs from oldest to newest and stops one short, so the newest point is not joined to the
  // oldest. With three points in slots 0 to 2, only the last two steps draw.
  for (int step = 0; step < kTrackPoints - 1; ++step) {
    const TrackPoint& a = track.ring[size_t((track.write_position + step) % kTrackPoints)];
    const TrackPoint& b = track.ring[size_t((track.write_position + step + 1) % kTrackPoints)];
    // Empty entries hold zeros; without this check lines would run off to the zero position.
    if (a.north == 0 || a.east == 0 || b.north == 0 || b.east == 0) continue;
    const Point pa = f.ToScreen(a), pb = f.ToScreen(b);
    dc.MoveTo(pa.x, pa.y);
    dc.LineTo(pb.x, pb.y);
  }
  // The newest point carries the marker, so the next point joins on from it.
  if (track.started) {
    const Point p = f.ToScreen(track.previous);
    SaveAndDrawMarker(track, surface, dc, p);
    track.previous_pixel = p;
    track.previous_pixel_known = true;
  }
  host.Present(kTrackPlotterWindow, surface.Bounds());
}

void TrackPlotterWindowProc(Program& program, Host& host, const Message& message) {
  TrackState& track = program.track;
  switch (message.type) {
    case MessageType::Paint:
      Recentre(track);
      RedrawTrack(program, host);
      break;
    case MessageType::LeftDown:
    case MessageType::RightDown:
      track.zoom_index += message.type == MessageType::LeftDown ? 1 : -1;
      // Clamped before the redraw, which takes its scale from the index: a left click at 5 goes to
      // 6 (2.0 pixels per metre), and one at 10 stays at 10.
      track.zoom_index = track.zoom_index < 0 ? 0 : track.zoom_index > 10 ? 10 : track.zoom_index;
      Recentre(track);
      RedrawTrack(program, host);
      break;
    case MessageType::Close:
      host.HideWindow(kTrackPlotterWindow);
      // This setting stops the drawing only; AddTrackPoint goes on storing points, so the track is
      // complete when the window is shown again.
      program.settings.track_plotter_window = false;
      program.menu.Check(kMenuTrackPlotter, false);
      break;
    default:
      break;
  }
}

}  // namespace orvolt
