/*
 * Turns each ping's raw element I/Q into one line of echo levels and keeps the recent lines as a
 * scrolling picture. The update functions steer beams with the shared steering table, leave the
 * result in the waterfall's line and raise fresh_line; a later repaint resamples that line to
 * pixels, writes it at the ring position, lowers the flag and blits the ring to the window. Lines
 * are computed only while an image exists, and the repaint, Size and Paint paths create it. If two
 * pings arrive between repaints, only the later line enters the picture.
 */
#include "beamforming/sidescan.h"

#include <algorithm>
#include <cmath>

#include "imaging/color_tables.h"
#include "model/menu_ids.h"
#include "model/window_ids.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// Edge elements count for a third of the middle ones, which lowers the beam's side lobes. The
// weights add up to 4, so six equal, perfectly aligned elements of amplitude A give 4A before
// gain.
constexpr float kTaper[6] = {0.33f, 0.67f, 1.0f, 1.0f, 0.67f, 0.33f};
constexpr int kMinClient = 30;
// Caps Waterfall::length, and so sizes the pixel buffer on the stack in ScrollWaterfall.
constexpr int kMaxLine = 2000;
constexpr uint8_t kBackground = 0x7D;
constexpr uint8_t kIconColour = 0x79;

// The inner max keeps the upper bound at 0 or more when there are no beams, since std::clamp needs
// its bounds in order.
int LimitBeam(int b, int nbeams) { return std::clamp(b, 0, std::max(nbeams - 1, 0)); }

// Replaces only the echo-level entries and leaves the fixed colours above them alone. Pixels are
// stored as palette indices, so the lines already in the picture change colour too. built_table
// records the choice for Repaint to compare.
void BuildWaterfallColours(Waterfall& w, int table) {
  const Palette colours = ImagePaletteOf(MakeImageColorTable(table));
  std::copy(colours.begin(), colours.begin() + kEchoLevels, w.image.color_table().begin());
  w.built_table = table;
}

WindowId WindowOf(WaterfallKind kind) {
  return kind == WaterfallKind::Sidescan ? kSidescanWindow : kEchoSounderWindow;
}

Waterfall& Of(Program& program, WaterfallKind kind) {
  return kind == WaterfallKind::Sidescan ? program.waterfalls.sidescan : program.waterfalls.echo_sounder;
}

// The 30-degree pie outlines that show where the side beams look.
void DrawDirectionIcon(DeviceContext& dc, Size client, float side_angle, int tilt_deg) {
  // Both sides are drawn for tilts of -19 to 19 degrees. A tilt of 25 leaves starboard only, and
  // the apex moves to the left edge to give the pie room on the right.
  const bool port = tilt_deg <= 19, starboard = tilt_deg >= -19;
  int apex_x = client.width / 2;
  if (port && !starboard) apex_x = client.width - 5;
  if (starboard && !port) apex_x = 5;
  const Point apex{apex_x, 2};
  const double r = 0.075 * std::hypot(double(client.width), double(client.height));
  const Rect box{int(apex.x - r), int(apex.y - r), int(apex.x + r) + 1, int(apex.y + r) + 1};
  dc.SetPen(Color::Index(kIconColour));
  dc.SetNullBrush();
  // Angles are measured downwards from the horizontal, as y grows down the screen; sign mirrors
  // the point to port (-1) or starboard (1). A side angle of 22.5 puts the two radii at 7.5 and
  // 37.5 degrees.
  auto at = [&](double deg, double sign) {
    const double a = deg * 3.141592654 / 180.0;
    return Point{int(std::lround(apex.x + sign * r * std::cos(a))), int(std::lround(apex.y + r * std::sin(a)))};
  };
  for (const double sign : {-1.0, 1.0}) {
    if ((sign < 0 && !port) || (sign > 0 && !starboard)) continue;
    const Point a = at(double(side_angle) - 15.0, sign), b = at(double(side_angle) + 15.0, sign);
    dc.MoveTo(apex.x, apex.y);
    dc.LineTo(a.x, a.y);
    dc.MoveTo(apex.x, apex.y);
    dc.LineTo(b.x, b.y);
    // Counter-clockwise on the screen: below the horizontal on the left runs from the upper
    // radius to the lower one, on the right the other way.
    if (sign < 0)
      dc.Arc(box, a, b);
    else
      dc.Arc(box, b, a);
  }
}

void Repaint(Program& program, Host& host, WaterfallKind kind) {
  const WindowId id = WindowOf(kind);
  if (!host.IsWindowVisible(id)) return;
  Waterfall& w = Of(program, kind);
  const Size client = host.ClientSize(id);
  // This call only makes the blank image; lines are computed, scrolled and drawn from later calls
  // on.
  if (w.image.width() == 0) {
    CreateWaterfallImage(w, kind, client, program.settings.color_table);
    return;
  }
  if (w.built_table != program.settings.color_table) BuildWaterfallColours(w, program.settings.color_table);
  // Must come before the draw so that the newest line shows. Testing the flag keeps a repaint
  // without a new ping from moving the picture.
  if (w.fresh_line) ScrollWaterfall(w, kind);
  Surface& surface = host.WindowSurface(id);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  DrawWaterfall(w, kind, dc);
  if (kind == WaterfallKind::Sidescan && program.waterfalls.direction_icon)
    DrawDirectionIcon(dc, client, program.waterfalls.side_angle, program.settings.profile_tilt_angle);
  host.Present(id, surface.Bounds());
}

}  // namespace

// For each sample, rotates every element's I/Q by its steering phase, as the complex product (i +
// jq)(c + js), so that echoes from the beam's direction add in step. The tapered sum's magnitude
// is then scaled by 0.02 per gain step: a display gain of 50 leaves it unchanged.
void SideBeamValues(const ElementIQ& raw, const SteeringTable& steering, int beam, int nsamp, int display_gain,
                    std::span<float> values) {
  const auto& c = steering.cos_phi[size_t(beam)];
  const auto& s = steering.sin_phi[size_t(beam)];
  const float gain = float(display_gain) * 0.02f;
  for (int j = 0; j < nsamp; ++j) {
    float re = 0.0f, im = 0.0f;
    for (size_t e = 0; e < 6; ++e) {
      const float i = raw.i[e][size_t(j)], q = raw.q[e][size_t(j)];
      re += kTaper[e] * (i * c[e] - q * s[e]);
      im += kTaper[e] * (i * s[e] + q * c[e]);
    }
    values[size_t(j)] = std::sqrt(re * re + im * im) * gain;
  }
}

void ComputeSidescanLine(const ElementIQ& raw, const SteeringTable& steering, int nbeams, int nsamp,
                         int display_gain, int tilt_deg, float side_angle, std::span<int> line) {
  // Both passes below add to what the line holds, so it has to start at zero.
  std::fill(line.begin(), line.begin() + 2 * nsamp, 0);
  // A head tilted far to one side sees only that side.
  const bool port_on = tilt_deg <= 19;
  const bool starboard_on = tilt_deg >= -19;
  // The port beam lies this many beams from one end of the fan and the starboard beam as many from
  // the other: 480 beams at 22.5 degrees give beams 60 and 420.
  const int a = int(std::trunc(float(nbeams) * side_angle / 180.0f));
  std::array<float, kMaxSamples> v{};
  if (port_on) {
    SideBeamValues(raw, steering, LimitBeam(a, nbeams), nsamp, display_gain, v);
    for (int j = 0; j < nsamp; ++j) {
      int& near = line[size_t(nsamp - 1 - j)];
      // The same range on the opposite side loses a third of this beam's value, to reduce echoes
      // that leak across. With port 100 and starboard 40, the port pass leaves 100 and -33, and
      // the starboard pass makes them 86 and 7.
      int& far = line[size_t(nsamp + j)];
      near = int(std::trunc(float(near) + v[size_t(j)]));
      far = int(std::trunc(float(far) - 0.33f * v[size_t(j)]));
    }
  }
  if (starboard_on) {
    SideBeamValues(raw, steering, LimitBeam(nbeams - a, nbeams), nsamp, display_gain, v);
    for (int j = 0; j < nsamp; ++j) {
      int& near = line[size_t(nsamp + j)];
      int& far = line[size_t(nsamp - 1 - j)];
      near = int(std::trunc(float(near) + v[size_t(j)]));
      far = int(std::trunc(float(far) - 0.33f * v[size_t(j)]));
    }
  }
  if (port_on && !starboard_on) {
    // Stretches the port half over the whole line in place, two values per sample, with range zero
    // at the right edge. Running k downwards matters: the writes at 2k and 2k + 1 then never reach
    // a sample still to be read.
    for (int k = nsamp - 1; k >= 0; --k) line[size_t(2 * k)] = line[size_t(2 * k + 1)] = line[size_t(k)];
  } else if (starboard_on && !port_on) {
    // Here the source lies in the upper half, so the loop must run upwards: 2i + 1 never passes
    // nsamp + i, the value just read.
    for (int i = 0; i < nsamp; ++i) line[size_t(2 * i)] = line[size_t(2 * i + 1)] = line[size_t(nsamp + i)];
  }
  // Clamping waits until both passes are done, because the negative intermediate values have to
  // reduce the other side's echo.
  for (int k = 0; k < 2 * nsamp; ++k) line[size_t(k)] = std::clamp(line[size_t(k)], 0, 127);
}

void ComputeEchoSounderLine(const ElementIQ& raw, const SteeringTable& steering, int nbeams, int nsamp,
                            int display_gain, int tilt_deg, std::span<int> line) {
  // Starts at the middle beam and shifts against the head's tilt, nbeams / 120 beams per degree:
  // with 480 beams, a tilt of 15 gives 240 - 60 = 180. LimitBeam holds large tilts at the edge
  // beam.
  const int b = int(std::trunc(float(nbeams) / 2.0f - float(tilt_deg) * float(nbeams) / 120.0f));
  std::array<float, kMaxSamples> v{};
  SideBeamValues(raw, steering, LimitBeam(b, nbeams), nsamp, display_gain, v);
  for (int j = 0; j < nsamp; ++j) line[size_t(j)] = std::clamp(int(std::trunc(v[size_t(j)])), 0, 127);
}

void ResampleLine(std::span<const int> source, std::span<uint8_t> pixels) {
  const int n = int(source.size()), length = int(pixels.size());
  if (length == 0) return;
  const float step = float(n) / float(length);
  for (int k = 0; k < length; ++k) {
    int v = 0;
    // When shrinking, a pixel takes the maximum of its samples so that a narrow echo is not
    // skipped. For 1000 values on 400 pixels the step is 2.5: pixel 0 covers samples 0..2, pixel 1
    // covers 3..5, pixel 2 covers 6..7. When stretching, the samples are simply repeated.
    if (step >= 1.0f) {
      const int first = k == 0 ? 0 : int(std::floor(float(k) * step)) + 1;
      const int last = std::min(int(std::floor(float(k + 1) * step)), n - 1);
      for (int i = first; i <= last; ++i) v = std::max(v, source[size_t(i)]);
    } else {
      v = source[size_t(std::min(int(std::trunc(float(k) * step)), n - 1))];
    }
    pixels[size_t(k)] = uint8_t(std::clamp(v, 0, int(kMaxEchoLevel)));
  }
}

// Starts an empty history: the old picture goes, and a line still waiting is dropped. A client
// width of 301 gives an image 300 wide, and the height is one more than the client's. One line
// runs across the image for Sidescan and down it for the Echo Sounder.
void CreateWaterfallImage(Waterfall& w, WaterfallKind kind, Size client, int color_table) {
  const int width = (std::max(client.width, kMinClient) + 1) / 4 * 4;
  const int height = std::max(client.height, kMinClient) + 1;
  w.image = Image8(width, height);
  Palette& colours = w.image.color_table();
  for (int i = kEchoLevels; i < 256; ++i) colours[size_t(i)] = FixedImageColor(i);
  BuildWaterfallColours(w, color_table);
  w.length = std::min(kind == WaterfallKind::Sidescan ? width : height, kMaxLine);
  w.ring = 0;
  w.fresh_line = false;
}

void ScrollWaterfall(Waterfall& w, WaterfallKind kind) {
  w.fresh_line = false;
  if (w.image.width() == 0 || w.source_length == 0) return;
  std::array<uint8_t, kMaxLine> pixels{};
  const std::span<uint8_t> out(pixels.data(), size_t(w.length));
  ResampleLine(std::span<const int>(w.line.data(), size_t(w.source_length)), out);
  if (kind == WaterfallKind::Sidescan) {
    // Steps the ring back one row; adding height - 1 avoids a negative operand for the remainder.
    // In an image 201 rows high the ring goes 0, 200, 199, so reading on from it meets ever older
    // lines.
    w.ring = (w.ring + w.image.height() - 1) % w.image.height();
    std::copy(out.begin(), out.end(), w.image.Row(w.ring));
  } else {
    w.ring = (w.ring + 1) % w.image.width();
    for (int y = 0; y < w.length; ++y) w.image.Set(w.ring, y, out[size_t(y)]);
  }
}

void DrawWaterfall(const Waterfall& w, WaterfallKind kind, DeviceContext& dc) {
  const int width = w.image.width(), height = w.image.height();
  if (width == 0) return;
  if (kind == WaterfallKind::Sidescan) {
    // Rows ring..H-1 hold the newest lines down to the oldest, rows 0..ring-1 the older rest.
    dc.BlitImage(0, 0, w.image, Rect{0, w.ring, width, height});
    // With 201 rows and the ring at 150, the first blit fills screen rows 0..50 and this one
    // continues at 51.
    dc.BlitImage(0, height - w.ring, w.image, Rect{0, 0, width, w.ring});
  } else {
    // Columns ring+1..W-1 are the oldest, 0..ring end with the newest at the right edge.
    dc.BlitImage(0, 0, w.image, Rect{w.ring + 1, 0, width, height});
    // With 300 columns and the ring at 99, columns 100..299 land at 0..199 and columns 0..99
    // follow at 200.
    dc.BlitImage(width - w.ring - 1, 0, w.image, Rect{0, 0, w.ring + 1, height});
  }
}

// Only computes and flags the line; the window is not touched. The buffer holds 2 * kMaxSamples
// values, so nsamp must not exceed kMaxSamples. source_length has to be set with the line, as it
// tells ScrollWaterfall how much to read.
void UpdateSidescanData(Program& program, bool shown) {
  Waterfall& w = program.waterfalls.sidescan;
  if (w.image.width() == 0 || !shown) return;
  const int nsamp = program.protocol.nsamp;
  ComputeSidescanLine(program.signal.raw_iq, program.signal.steering.table, program.geometry.beam_count, nsamp,
                      program.settings.display_gain, program.settings.profile_tilt_angle,
                      program.waterfalls.side_angle, w.line);
  w.source_length = 2 * nsamp;
  w.fresh_line = true;
}

void UpdateEchoSounderData(Program& program, bool shown) {
  Waterfall& w = program.waterfalls.echo_sounder;
  if (w.image.width() == 0 || !shown) return;
  const int nsamp = program.protocol.nsamp;
  ComputeEchoSounderLine(program.signal.raw_iq, program.signal.steering.table, program.geometry.beam_count, nsamp,
                         program.settings.display_gain, program.settings.profile_tilt_angle, w.line);
  w.source_length = nsamp;
  w.fresh_line = true;
}

void RepaintSidescan(Program& program, Host& host) { Repaint(program, host, WaterfallKind::Sidescan); }
void RepaintEchoSounder(Program& program, Host& host) { Repaint(program, host, WaterfallKind::EchoSounder); }

void ClearWaterfalls(Program& program) {
  for (Waterfall* w : {&program.waterfalls.sidescan, &program.waterfalls.echo_sounder}) {
    w->image.Fill(0);
    // Keeps a line computed before the clearing from being scrolled into the blank picture. The
    // ring can stay where it is, since all positions are now equal.
    w->fresh_line = false;
  }
}

void WaterfallWindowProc(Program& program, Host& host, const Message& message) {
  const WaterfallKind kind = message.window == kSidescanWindow ? WaterfallKind::Sidescan : WaterfallKind::EchoSounder;
  Waterfall& w = Of(program, kind);
  WaterfallState& state = program.waterfalls;
  switch (message.type) {
    case MessageType::Size: {
      Size client{message.point.x, message.point.y};
      if (client.width < kMinClient || client.height < kMinClient) {
        const Rect frame = host.WindowFrame(message.window);
        // The frame grows by what the client area lacks: a client of 20 x 50 widens it by 10 and
        // leaves the height.
        const int grow_x = std::max(kMinClient - client.width, 0), grow_y = std::max(kMinClient - client.height, 0);
        host.MoveWindow(message.window, Rect{frame.left, frame.top, frame.right + grow_x, frame.bottom + grow_y});
        client = Size{std::max(client.width, kMinClient), std::max(client.height, kMinClient)};
      }
      CreateWaterfallImage(w, kind, client, program.settings.color_table);
      break;
    }
    // Redraws the stored picture without scrolling, so a waiting fresh line stays for Repaint.
    case MessageType::Paint: {
      if (w.image.width() == 0) CreateWaterfallImage(w, kind, host.ClientSize(message.window), program.settings.color_table);
      const Size client = host.ClientSize(message.window);
      Surface& surface = host.WindowSurface(message.window);
      DeviceContext dc(surface, program.display.drawing_palette.colors);
      DrawWaterfall(w, kind, dc);
      // The strips the image does not reach (its width is rounded down to a multiple of 4).
      dc.FillRect(Rect{w.image.width(), 0, client.width, client.height}, Color::Index(kBackground));
      dc.FillRect(Rect{0, w.image.height(), client.width, client.height}, Color::Index(kBackground));
      host.Present(message.window, surface.Bounds());
      break;
    }
    case MessageType::LeftDown:
    case MessageType::RightDown:
      // Each click turns the side beams by 5 degrees within 15..75. From 22.5, two right clicks
      // give 17.5 and then 15, and a left click then gives 20. The next computed line uses the new
      // angle; lines already drawn stay.
      if (kind == WaterfallKind::Sidescan)
        state.side_angle = std::clamp(state.side_angle + (message.type == MessageType::LeftDown ? 5.0f : -5.0f),
                                      15.0f, 75.0f);
      break;
    case MessageType::MouseMove:
      if (kind == WaterfallKind::Sidescan) state.direction_icon = true;
      break;
    case MessageType::Close:
      host.HideWindow(message.window);
      program.menu.Check(kind == WaterfallKind::Sidescan ? kMenuSidescan : kMenuEchoSounder, false);
      (kind == WaterfallKind::Sidescan ? state.sidescan_shown : state.echo_sounder_shown) = false;
      // Dropping the image also stops the line computation, which tests its width, and a reopened
      // window starts with a blank picture.
      w.image = Image8();
      break;
    default:
      break;
  }
}

}  // namespace orvolt
