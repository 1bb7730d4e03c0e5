/*
 * Turns each ping's profile points into display geometry, an altitude, marks on the echo image and
 * a scrolling waterfall, and draws the Profile grids. UpdateProfileGeometry fills the profile
 * state from the beamformed points and must run before PlotProfilePoints, which takes its beam
 * count and sample numbers from there. Marks and grid share the apex shift stored by
 * ComputeApexShift and the same pixel offset, which keeps them aligned. The waterfall goes its own
 * way: it finds depths by a threshold scan of the echo or persistence samples, inside a window set
 * with the mouse.
 */
#include "imaging/profile_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/image_text.h"
#include "imaging/sector_map.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr float kRadiansPerDegreeF = 3.141592654f * (1.0f / 180);
constexpr int kHighMix = 0, kMedMix = 1, kLowMix = 2;
constexpr int kBottomFollowing = 2;

float Radians(float degrees) {
  return degrees * kRadiansPerDegreeF;
}

// Truncates toward zero, so a coordinate of -0.8 becomes -0.3 after the usual + 0.5 and then 0,
// which passes the bounds tests.
int Trunc(double v) {
  return int(std::trunc(v));
}

double HalfBeamStep(int step_size) {
  static constexpr double kHalfStep[3] = {0.125, 0.25, 0.5};
  return kHalfStep[std::clamp(step_size, 0, 2)];
}

// Where the fan of the current mode has its apex, and the vertical shift of the offset.
struct Apex {
  int x0 = kSectorApexX;
  int y0 = kSectorApexY;
  int shift = 0;
  int k = 0;  // K, the offset in pixels
};

Apex ApexOf(const Program& program) {
  Apex a;
  a.k = ApexOffsetPixels(program.head.range_offset, program.range.range);
  if (program.settings.display_mode == DisplayMode::Profile) {
    a.x0 = kSectorApexX + program.display.profile_apex_shift;
    a.y0 = 0;
    // The apex lies K rows above the image, so a point at zero range, drawn at radius K straight
    // down, lands on row K - K = 0.
    a.shift = -a.k;
  } else {
    a.shift = a.k;
  }
  return a;
}

// Darkens the pixels inside each row's span, whose end is exclusive: 100 becomes 50 for medium and
// 25 for low, and a mix value outside 0..2 gives black. Grid marks keep their value.
void Dim(Image8& image, const RowSpans& spans, int m) {
  if (m == kHighMix) return;
  for (int y = 0; y < kDisplayHeight - 1; ++y) {
    uint8_t* row = image.Row(y);
    const int x1 = std::min<int>(spans.end[size_t(y)], kDisplayWidth);
    for (int x = std::max<int>(spans.start[size_t(y)], 0); x < x1; ++x) {
      if (row[x] == kGridMark) continue;
      row[x] = m == kMedMix ? uint8_t(row[x] >> 1) : m == kLowMix ? uint8_t(row[x] >> 2) : uint8_t{0};
    }
  }
}

}  // namespace

// e and d are the columns of the fan's two edges at radius 500 from an unshifted apex. When both
// lie on one side, the apex is itself an end of the picture and replaces d on the right or e on
// the left. For 120 degrees without tilt, d = 72 and e = 938 give 505 - 505 = 0; for 30 degrees
// tilted by 45, e = 938 gives 505 - 721 = -216.
int ApexShift(float sector_deg, int tilt_deg) {
  const float b = std::min(sector_deg, 120.0f);
  const float t = float(tilt_deg);
  const int e = Trunc(std::sin(double(Radians(b / 2 + t))) * 500 + 505 + 0.5);
  const int d = Trunc(std::sin(double(Radians(-b / 2 + t))) * 500 + 505 + 0.5);
  if (e > kSectorApexX && d > kSectorApexX) return kSectorApexX - (kSectorApexX + e) / 2;
  if (e < kSectorApexX && d < kSectorApexX) return kSectorApexX - (kSectorApexX + d) / 2;
  return kSectorApexX - (d + e) / 2;
}

// Must run again after the sector angle or tilt changes, because the marks and the grid read the
// stored shift.
void ComputeApexShift(Program& program) {
  program.display.profile_apex_shift =
      ApexShift(program.geometry.sector_angle_deg, program.settings.profile_tilt_angle);
}

void BuildProfilePointGeometry(const ProfilePointSet& points, const ProfileViewInputs& v,
                               ProfileDisplayState& profile) {
  const int n = std::clamp(v.nbeams, 0, kMaxBeams);
  const float nsamp = float(std::max(v.nsamp, 1));
  // The first beam's centre is half a beam step inside the fan's edge: 120 degrees, step size 0
  // and no tilt give -60 + 0.125 = -59.875.
  const float first = float(v.tilt_deg) + (-v.sector_deg / 2 + float(HalfBeamStep(v.step_size)));
  profile.count = n;
  for (int e = 0; e < n; ++e) {
    // Display order reverses beam order: with 480 beams, entry 0 takes beam 479.
    const size_t beam = size_t(n - 1 - e);
    ProfilePointEntry& entry = profile.points[size_t(e)];
    entry.sample = points.range[beam];
    entry.range_m = float(entry.sample) * v.range_m / nsamp + float(v.range_offset_m);
    entry.angle_deg = first + float(e) * v.sector_deg / float(n);
    entry.intensity = points.intensity[beam];
  }
}

void UpdateAltitude(ProfileDisplayState& profile, int nbeams, int tilt_deg, float range_scale,
                    float sound_velocity) {
  const int centre = (nbeams * tilt_deg) / 120 + nbeams / 2;
  std::array<float, 9> value{};
  for (int k = 0; k < 9; ++k) {
    const int e = centre - 4 + k;
    const float range = e >= 0 && e < profile.count ? profile.points[size_t(e)].range_m : 0.0f;
    value[size_t(k)] = range * range_scale * sound_velocity * (1.0f / 1500);
  }
  std::array<bool, 9> removed{};
  // Four rounds each drop the smallest and the largest value left, so the median of the nine
  // remains. When the values left are all equal, both searches pick the same entry and several
  // survive, but the first of them serves as well.
  for (int round = 0; round < 4; ++round) {
    float smallest = 5000.0f, largest = -5000.0f;
    int at_smallest = -1, at_largest = -1;
    for (int k = 0; k < 9; ++k) {
      if (removed[size_t(k)]) continue;
      if (value[size_t(k)] < smallest) smallest = value[size_t(k)], at_smallest = k;
      if (value[size_t(k)] > largest) largest = value[size_t(k)], at_largest = k;
    }
    if (at_smallest >= 0) removed[size_t(at_smallest)] = true;
    if (at_largest >= 0) removed[size_t(at_largest)] = true;
  }
  float median = 0.0f;
  for (int k = 0; k < 9; ++k) {
    if (!removed[size_t(k)]) {
      median = value[size_t(k)];
      break;
    }
  }
  // Without a median above 0 the last valid altitude enters the ring again, so a lost bottom does
  // not pull the average down. Starting from a zeroed ring, three pings at 9 m give 3, 6 and then
  // 9.
  if (median > 0.0f) profile.last_valid_altitude = median;
  profile.altitude_ring[size_t(profile.altitude_slot)] = profile.last_valid_altitude;
  profile.altitude_slot = (profile.altitude_slot + 1) % 3;
  profile.altitude =
      (profile.altitude_ring[0] + profile.altitude_ring[1] + profile.altitude_ring[2]) * (1.0f / 3);
}

void UpdateProfileGeometry(Program& program) {
  ProfileViewInputs v;
  v.nbeams = program.geometry.beam_count;
  v.nsamp = program.protocol.nsamp;
  v.range_m = program.range.range;
  v.range_offset_m = program.head.range_offset;
  v.sector_deg = program.geometry.sector_angle_deg;
  v.tilt_deg = program.settings.profile_tilt_angle;
  v.step_size = program.settings.step_size;
  ProfileDisplayState& profile = program.profile_display;
  // The geometry comes first: the altitude reads the ranges it writes and the count it has clamped
  // to kMaxBeams.
  BuildProfilePointGeometry(program.signal.points, v, profile);
  UpdateAltitude(profile, profile.count, v.tilt_deg, program.protocol.range_scale,
                 program.settings.sound_velocity);
}

void PlotProfilePoints(Program& program) {
  const Settings& s = program.settings;
  Image8& image = program.display.image;
  const RowSpans& spans = program.display.row_spans;
  const bool profile_mode = s.display_mode == DisplayMode::Profile;
  // The two overrides below leave the echo undimmed whatever the display type says.
  int m = s.profile_display_type;
  if (profile_mode && program.profile_filter.g_show_outliers_sw == 1 &&
      s.profile_point_filter == kBottomFollowing)
    m = kHighMix;
  if (s.profile_point_type == 1) m = kHighMix;
  Dim(image, spans, m);

  const ProfileDisplayState& profile = program.profile_display;
  const int n = profile.count;
  if (n <= 0) return;
  const Apex apex = ApexOf(program);
  const float sector = program.geometry.sector_angle_deg;
  // Pixels per sample, with the whole sample count spanning 500 pixels: for nsamp 500, sample 250
  // is 250 pixels out, or 500 in half range. Points pushed off the image are dropped below.
  const float scale = (500.0f / float(std::max(program.protocol.nsamp, 1))) * (s.half_range ? 2.0f : 1.0f);
  const double step = double(sector / float(n)) * kDegreesToRadians;
  double g = SectorStartAngle(sector, s.step_size) + double(sector / float(n)) * 0.5 * kDegreesToRadians;
  if (profile_mode) g = g - kDisplayPi - s.profile_tilt_angle * kDegreesToRadians;
  for (int e = 0; e < n; ++e, g += step) {
    const int sample = profile.points[size_t(e)].sample;
    if (sample < 1) continue;
    const double rho = double(Trunc(double(scale * float(sample) + float(apex.k))));
    const int x = Trunc(apex.x0 + rho * std::cos(g) + 0.5);
    const int y = Trunc(apex.y0 + rho * std::sin(g) + 0.5 + apex.shift);
    // This test has to precede the next one, which uses y as an index into the spans.
    if (x < 0 || x >= kDisplayWidth || y < 0 || y > kDisplayHeight - 2) continue;
    if (x <= spans.start[size_t(y)] || x >= spans.end[size_t(y)] - 2) continue;
    if (image.At(x, y) != kGridMark) image.Set(x, y, kProfileMark);
  }
}

void UpdateProfileWaterfall(Program& program) {
  const Settings& s = program.settings;
  DisplayState& display = program.display;
  Image8& fall = program.profile_display.waterfall;
  fall.color_table() = display.image.color_table();
  constexpr int kColumns = 499;  // only columns 0..498 are written
  // The current profile is erased, then the history moves down one row, overlapping itself, hence
  // memmove. The oldest row drops off and the history row is free for this ping.
  for (int y = 0; y < kWaterfallHistoryRow; ++y) std::fill(fall.Row(y), fall.Row(y) + kColumns, uint8_t{0});
  // Column 499 is never written, so whole rows move.
  std::memmove(fall.Row(kWaterfallHistoryRow + 1), fall.Row(kWaterfallHistoryRow),
               size_t(kWaterfallHeight - 1 - kWaterfallHistoryRow) * kWaterfallWidth);

  const int offset = s.profile_waterfall_offset;
  const int span = std::max(s.profile_waterfall_span, 1);
  const int top = offset;
  const int bottom = std::min(offset + span, 500);
  Image8& image = display.image;
  auto row_inside = [](int y) { return y >= 0 && y < kDisplayHeight; };
  for (int y : {top, bottom}) {
    if (row_inside(y)) std::fill(image.Row(y) + 110, image.Row(y) + 912, uint8_t{121});
  }
  for (int y = std::max(top, 0); y <= std::min(bottom, kDisplayHeight - 1); ++y) {
    image.Set(256, y, 121);
    image.Set(756, y, 121);
  }
  float level = 118.0f;
  const float fall_per_row = 118.0f / float(span);
  for (int y = top; y < bottom; ++y, level -= fall_per_row) {
    if (row_inside(y)) std::fill(image.Row(y) + 100, image.Row(y) + 110, uint8_t(Trunc(double(level))));
  }

  // The depth of each column: the first row inside the window at or above the threshold.
  std::array<int, kColumns> depth{};
  const bool persistence = s.persistence_on;
  const float threshold = float(s.profile_threshold);
  uint8_t* history = fall.Row(kWaterfallHistoryRow);
  // Starting no higher than row 1 keeps 0 free to mean "no depth" in the array.
  const int first_row = std::max(1, top + 1);
  const int last_row = std::min(kDisplayHeight - 2, top + span - 1);
  for (int d = 0; d < kColumns; ++d) {
    const int column = 256 + d;
    history[d] = 0;
    for (int h = first_row; h <= last_row; ++h) {
      const size_t at = size_t(h) * kDisplayWidth + size_t(column);
      // Samples come from the echo or persistence data, not from display.image, so the window
      // lines drawn above cannot be taken for a depth.
      const float v = persistence ? display.persistence[at] : float(display.echo.pixels()[at]);
      if (v >= threshold) {
        depth[size_t(d)] = h;
        break;
      }
    }
  }

  // Shallower depths are brighter and sit higher. With offset 100 and span 200, row 200 gives 118
  // - 100 * 118 / 200 = 59, marked on waterfall row 118 - 59 = 59.
  auto shade = [&](int h) { return 118 - (h - offset) * 118 / span; };
  int gap = 0;
  int last_depth = depth[0];
  for (int f = 1; f < kColumns; ++f) {
    if (depth[size_t(f)] > 0) {
      gap = 0;
      last_depth = depth[size_t(f)];
      const int n = std::clamp(shade(last_depth), 0, 118);
      history[f] = uint8_t(n);
      if (n > 0) fall.Set(f, 118 - n, kProfileMark);
      continue;
    }
    // Up to ten columns without a depth take the one before the gap.
    if (++gap > 10) continue;
    const int n = shade(last_depth);
    // Before the first depth last_depth is 0, which shades to 118 or more when the offset is not
    // negative, so this test leaves leading empty columns blank.
    if (n > 0 && n < 118) {
      history[f] = uint8_t(n);
      fall.Set(f, 118 - n, kProfileMark);
    }
  }
}

void ShowWaterfallImage(Program& program, Host& host) {
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  const Image8& fall = program.profile_display.waterfall;
  dc.BlitImage(kWaterfallLeft, kWaterfallTop, fall, Rect{0, 0, kWaterfallWidth, kWaterfallHeight});
  host.Present(kMainWindow, Rect{kWaterfallLeft, kWaterfallTop, kWaterfallLeft + kWaterfallWidth,
                                 kWaterfallTop + kWaterfallHeight});
}

void SetProfileWaterfall(Program& program, Host& host, bool on) {
  program.settings.profile_waterfall = on;
  program.menu.Check(kProfileWaterfallCommand, on);
  if (on)
    ClearDisplay(program);
  else
    RedrawDisplay(program);
  host.Invalidate(kMainWindow, Rect{});
}

// Press and release work as a pair, the release measuring from the row that the press stored.
// Pressing at client_y 111 sets offset 100, and releasing at 211 is row 300, so the span becomes
// 200. A shorter drag keeps the old span, so a plain click just moves the window.
void WaterfallWindowMouse(Program& program, Host& host, bool down, int client_x, int client_y) {
  Settings& s = program.settings;
  if (s.display_mode != DisplayMode::Profile || !s.profile_waterfall) return;
  if (client_x < 42 || client_x > 384 || client_y < 61 || client_y > 331) return;
  const int row = 2 * client_y - 122;  // the half-size fan's row in the display image
  if (down) {
    s.profile_waterfall_offset = row;
  } else if (row - s.profile_waterfall_offset > 20) {
    s.profile_waterfall_span = row - s.profile_waterfall_offset;
  }
  host.Invalidate(kMainWindow, Rect{});
}

namespace {

// Values the grid helpers share for one drawing. dash is a loop step and must stay above 0, or
// those loops never end. dots is a bit mask on the coordinate: 1 sets every other pixel, 2 sets
// pairs separated by gaps of two.
struct ProfileGridFrame {
  int x0 = kSectorApexX;
  int k = 0;
  float f = 100.0f;  // GridSpacing
  int dash = 4;      // o
  int dots = 1;      // d
  uint8_t value = kGridMark;
};

// Angle 0 is straight down and positive angles go right. r includes the offset K, which the row
// takes off again. Points off the image are dropped, so callers need not clip.
void PlotGridPoint(Image8& image, const ProfileGridFrame& g, double r, float a) {
  const int x = Trunc(g.x0 + r * std::sin(double(a)) + 0.5);
  const int y = Trunc(r * std::cos(double(a)) + 0.5 - g.k);
  if (x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight) image.Set(x, y, g.value);
}

// Converts metres to rows by reversing the altitude's scaling: 3 m at a 30 m range, 1500 m/s and
// range scale 1 is 3 * 500 / 30 = row 50, or row 100 in half range.
void DrawMinDepthLine(Program& program, const ProfileGridFrame& g) {
  const Settings& s = program.settings;
  const float range = s.half_range ? program.range.range / 2 : program.range.range;
  const float u = s.profile_min_depth_below_sonar * 500.0f / range * (1500.0f / s.sound_velocity) /
                  program.protocol.range_scale;
  const int y = Trunc(double(u + 0.5f));
  if (y < 0 || y >= kDisplayHeight) return;
  const RowSpans& spans = program.display.row_spans;
  for (int x = std::max<int>(spans.start[size_t(y)], 0);
       x < std::min<int>(spans.end[size_t(y)], kDisplayWidth); x += g.dash)
    program.display.image.Set(x, y, g.value);
}

void DrawCircularProfileGrid(Program& program, const ProfileGridFrame& g, float sector, float tilt) {
  Image8& image = program.display.image;
  const float far = 5.0f * g.f + float(g.k);
  for (float degrees : {tilt, tilt - sector / 2, tilt + sector / 2}) {
    const float a = Radians(degrees);
    for (int r = g.k; float(r) < far; ++r) PlotGridPoint(image, g, r, a);
  }
  const int first_ring = program.head.range_offset == 0 ? 1 : 0;
  float a = Radians(tilt - sector / 2);
  // A step is 0.05 degrees, so 120 degrees take 2400 of them. At radius 500 that is about 0.44
  // pixels, close enough to leave no gaps in the rings.
  for (int step = 0; float(step) < sector * 2.0f * 10.0f; ++step) {
    a += 0.0008726645f;
    for (int v = first_ring; v <= 5; ++v)
      PlotGridPoint(image, g, Trunc(double(float(v) * g.f + float(g.k))), a);
  }
  char text[32];
  const float label_step = LabelStep(program);
  const char* format = LabelFormat(program);
  const int offset = program.head.range_offset;
  auto label = [&](float degrees, int v, TextAlign align, int dy, float shown) {
    const float a = Radians(degrees);
    // K is left out: with an offset the labels stand at 0 degrees, where adding K to the radius
    // and taking it off the row cancel.
    const double r = double(float(v) * g.f);
    const int x = Trunc(g.x0 + std::sin(double(a)) * r + 0.5);
    const int y = Trunc(std::cos(double(a)) * r + 0.5) + dy;
    FormatLabel(text, format, shown);
    DrawImageText(program, x, y, align, text, true);
  };
  if (offset != 0) {
    for (int v = 0; v <= 5; ++v) label(0.0f, v, TextAlign::Right, 6, float(v) * label_step + float(offset));
  } else {
    for (int v = 1; v <= 5; ++v) label(tilt + sector / 2, v, TextAlign::Left, -16, float(v) * label_step);
    for (int v = 1; v <= 5; ++v) label(tilt - sector / 2, v, TextAlign::Right, -16, float(v) * label_step);
  }
}

void DrawRectangularProfileGrid(Program& program, const ProfileGridFrame& g, float sector, float tilt) {
  Image8& image = program.display.image;
  auto set = [&](int x, int y) {
    if (x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight) image.Set(x, y, g.value);
  };
  const float f = g.f;
  for (int i = 0; i <= 5; ++i) {
    const int y = Trunc(double(f * float(i)));
    for (int c = Trunc(double(505.0f - 5.0f * f + 2.0f)); float(c) <= 505.0f + 5.0f * f - 2.0f; ++c)
      if ((c & g.dots) != 0) set(c, y);
  }
  for (int s = 0; s < kDisplayWidth - 1; s = Trunc(double(float(s) + f))) {
    for (int y = 0; float(y) < 5.0f * f; ++y) {
      if ((y & g.dots) == 0) continue;
      set(g.x0 - s, y);
      set(g.x0 + s, y);
    }
    // With spacing below 1, truncation brings s back to 0 each time and the loop would never end.
    if (f < 1.0f) break;
  }
  const float far = 5.0f * f + float(g.k);
  for (float degrees : {tilt - sector / 2, tilt + sector / 2}) {
    const float a = Radians(degrees);
    for (int r = g.k; float(r) < far; r += g.dash) PlotGridPoint(image, g, r, a);
  }
  const double arc_radius = Trunc(double(far));
  // A tenth of a degree per dash unit: dash 4 steps 0.4 degrees, about 3.5 pixels at radius 500.
  const float arc_step = float(g.dash) * 0.001745329f;
  for (float a = Radians(tilt - sector / 2); a <= Radians(tilt + sector / 2); a += arc_step)
    PlotGridPoint(image, g, arc_radius, a);

  char text[32];
  const float label_step = LabelStep(program);
  const char* format = LabelFormat(program);
  const int offset = program.head.range_offset;
  auto inside = [](int x, int y) { return x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight; };
  for (int v = offset != 0 ? 0 : 1; v <= 5; ++v) {
    const int row = Trunc(double(float(v) * f + 0.5f));
    if (offset != 0) {
      FormatLabel(text, format, float(v) * label_step + float(offset));
      if (inside(g.x0 + 2, row + 6)) DrawImageText(program, g.x0 + 2, row + 6, TextAlign::Right, text, true);
      continue;
    }
    FormatLabel(text, format, float(v) * label_step);
    if (inside(8, row - 8)) DrawImageText(program, 8, row - 8, TextAlign::Left, text, true);
    if (inside(1003, row - 8)) DrawImageText(program, 1003, row - 8, TextAlign::Right, text, true);
  }
}

}  // namespace

void DrawProfileGrid(Program& program) {
  const Settings& s = program.settings;
  ProfileGridFrame g;
  g.x0 = kSectorApexX + program.display.profile_apex_shift;
  g.k = ApexOffsetPixels(program.head.range_offset, program.range.range);
  g.f = GridSpacing(program);
  if (s.profile_waterfall) {
    g.dash = 8;
    g.dots = 2;
  }
  g.value = GridValue(program);
  DrawMinDepthLine(program, g);
  const float sector = program.geometry.sector_angle_deg;
  const float tilt = float(s.profile_tilt_angle);
  if (program.modes.grid_style == GridStyle::Rectangular)
    DrawRectangularProfileGrid(program, g, sector, tilt);
  else
    DrawCircularProfileGrid(program, g, sector, tilt);
}

}  // namespace orvolt
