/*
 * Turns a client position into range, bearing or distance texts and draws the measuring marks over
 * the image. Measure inverts the geometry of the current display mode in metres, then applies the
 * range, sound velocity, offset and unit corrections; ComputeCursorReadout formats the result and
 * CursorReadout paints the boxes. CursorReadout also stores the pointer and the anchor distance in
 * CursorState, which the measuring text later draws from, so a readout has to come before the text
 * for the same position. The drawing_marks flag keeps two threads from drawing the marks together.
 */
#include "imaging/cursor_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/sector_map.h"
#include "model/length_units.h"
#include "model/palette_names.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// Right and bottom are exclusive, so this covers the same pixels as InDisplayArea: x 2..1013, y
// 61..602.
constexpr Rect kImageClip{2, 61, 1014, 603};
// Floor for distances. In the Sector and Profile branch it also keeps the division by d defined
// when the cursor is exactly on the apex: 0 / 1e-6 gives an angle of 0 instead of NaN.
constexpr float kLeast = 1e-6f;

// What the readout measured before units and texts: distances in metres.
struct Measured {
  // None leaves both boxes empty; NotAvailable writes n/a into both.
  enum class Kind { None, RangeBearing, Rectangular, BeamTest, NotAvailable } kind = Kind::None;
  float range = 0.0f, bearing = 0.0f, horizontal = 0.0f, vertical = 0.0f, anchor = 0.0f;
  int channel = 0;
};

// Works from the apex (g, f) of the current mode in client pixels. Distances stay in metres until
// the last step, and bearing is in degrees, so it takes no part in the distance corrections.
Measured Measure(const Program& program, Point cursor) {
  const Settings& s = program.settings;
  const DisplayMode mode = s.display_mode;
  const int x = cursor.x, y = cursor.y;
  const bool perspective = mode == DisplayMode::Perspective;
  const bool profile = mode == DisplayMode::Profile;
  const bool waterfall = profile && s.profile_waterfall;
  Measured m;
  // With the waterfall on, only the half-size fan at the left can be measured; elsewhere there is
  // no range and bearing to give.
  if (waterfall && (x < 21 || x > 429 || y < 60 || y > 330)) {
    m.kind = Measured::Kind::NotAvailable;
    return m;
  }

  // The clamps keep the map index inside the 1012 x 542 tables: y = 602 would give row 542 and is
  // held at 541.
  const int column = std::clamp(x - (perspective ? 3 : 2), 0, kDisplayWidth - 1);
  const int row = std::clamp(y - 60, 0, kDisplayHeight - 1);
  const size_t at = size_t(row) * kDisplayWidth + size_t(column);
  const int offset_m = program.head.range_offset;
  const float range_m = program.range.range;
  // The range offset expressed in image pixels, 500 pixels to the full range: 10 m at a 50 m range
  // is 100 pixels, which moves f from 602 to 702. A range of zero gives no shift instead of a
  // division by zero.
  const float offset_px = range_m > 0.0f ? float(offset_m * 500) / range_m : 0.0f;
  int g = 507, f = 602;
  if (!profile) {
    if (offset_m != 0) f = int(std::trunc(602.0f + offset_px));
  } else if (!waterfall) {
    g = int(std::trunc(float(program.display.profile_apex_shift + 507)));
    f = offset_m != 0 ? int(std::trunc(60.0f - offset_px)) : 60;
  } else {
    // Follows the half-size fan that ShowDisplayImage draws from image column 100 to client x 22:
    // with no shift, column 505 lands at (505 - 100) / 2 + 22 = 224.5, truncated to 224. This must
    // change together with that destination rectangle.
    g = int(std::trunc(double(program.display.profile_apex_shift + 505) * 0.5 + 21 - 48 - 1));
    f = offset_m != 0 ? int(std::trunc(61.0f - offset_px * 0.5f)) : 61;
  }
  const float mpp = program.range.metres_per_pixel;
  const float sector = program.geometry.sector_angle_deg;
  const int beams = std::max(program.geometry.beam_count, 1);

  switch (mode) {
    case DisplayMode::BeamTest: {
      // In this mode the map's ray entry holds a virtual column. Columns 216..359 are the 16
      // channels of 9 columns each, numbered downwards: 216 gives 40 - 24 = 16 and 359 gives 40 -
      // 39 = 1. Outside them the kind stays None.
      int c = program.display.pixel_map.ray[at];
      if (program.head.xdcr == 1) c = 576 - c;
      if (c < 216 || c >= 360) return m;
      m.kind = Measured::Kind::BeamTest;
      // f includes the offset, so it is taken out here and added back after the corrections. With
      // a 10 m offset, f = 702 and 0.1 m per pixel, y = 602 gives 10 - 10 = 0, raised to kLeast.
      m.range = std::max(float(f - y) * mpp - float(offset_m), kLeast);
      m.channel = 40 - c / 9;
      break;
    }
    case DisplayMode::Linear:
      m.kind = Measured::Kind::RangeBearing;
      m.range = std::max(float(f - y - 4) * mpp, kLeast);
      // Each column is one beam wide. With 240 beams over 120 degrees, 100 columns left of centre
      // is -50, shown as 310.
      m.bearing = float(x - g) * sector / float(beams);
      if (m.bearing < 0.0f) m.bearing += 360.0f;
      break;
    case DisplayMode::Perspective: {
      m.kind = Measured::Kind::Rectangular;
      const int t = SectorRaysFor(sector, beams).per_beam;
      const int ray = program.display.pixel_map.ray[at];
      const float sample = float(program.display.pixel_map.sample[at]);
      // Rays are counted from the left edge of the sector, so half of them are subtracted to make
      // the centre ray 0 degrees.
      m.bearing = float(ray - t * beams / 2) * sector / float(t * beams);
      const float b = float(double(m.bearing) * kDegreesToRadians);
      // The velocity factor is applied here because the common correction further down leaves
      // Perspective out; applying it in both places would scale these distances twice.
      const float k = s.sound_velocity * float(1.0 / 1500.0) * program.protocol.range_scale;
      m.vertical = std::cos(b) * sample * mpp * k;
      m.horizontal = m.vertical == 0.0f ? 0.0f : std::sin(b) * (offset_px + sample) * mpp * k;
      break;
    }
    case DisplayMode::Sector:
    case DisplayMode::Profile: {
      const int dx = x - g, dy = y - f;
      float d = std::max(std::sqrt(float(dx * dx + dy * dy)), kLeast);
      // The angle from the vertical, 0..90 degrees, without its side. The signs of dx and dy then
      // select the quadrant, clockwise from straight up; y grows downwards, so dx = -100, dy =
      // -100 gives 45 and then 315.
      const float theta = float(double(std::asin(float(std::abs(dx)) / d)) * 57.29577951);
      float bearing = theta;
      if (dx > 0 && dy > 0)
        bearing = 180.0f - theta;
      else if (dy > 0)
        bearing = theta + 180.0f;
      else if (dx < 0)
        bearing = 360.0f - theta;
      if (bearing >= 360.0f) bearing -= 360.0f;
      if (profile) {
        // Profile counts from straight down, positive to the right, within -180..180: dx = 100, dy
        // = 100 is 135 above, then 405, then 45.
        bearing = 360.0f - (bearing - 180.0f);
        while (bearing > 180.0f) bearing -= 360.0f;
        while (bearing <= -180.0f) bearing += 360.0f;
      }
      // The fan is shown at half size while metres_per_pixel belongs to the full image. The angle
      // is a ratio and needs no doubling.
      if (waterfall) d *= 2.0f;
      m.bearing = bearing;
      m.range = d * mpp;
      if (profile && program.modes.grid_style == GridStyle::Rectangular) {
        m.kind = Measured::Kind::Rectangular;
        const float scale = waterfall ? 2.0f : 1.0f;
        m.horizontal = float(dx) * mpp * scale;
        // The added 1 makes the top image row zero when there is no offset: f = 60 and y = 61 give
        // 0. The waterfall's f is already 61. Positions below the apex come out negative.
        m.vertical = float(f - y + (waterfall ? 0 : 1)) * mpp * scale - float(offset_m);
      } else {
        m.kind = Measured::Kind::RangeBearing;
      }
      if (program.cursor.measure_mode) {
        // A straight pixel distance between two cursor positions, so neither the apex nor the
        // range offset enters it.
        const int ax = program.cursor.anchor.x - x, ay = program.cursor.anchor.y - y;
        m.anchor = std::sqrt(float(ax * ax + ay * ay)) * mpp;
      }
      break;
    }
  }

  // The apex of Sector, Profile and Linear lies the offset beyond the image, so their ranges hold
  // it already; the corrections apply to the measured part only.
  float* distances[] = {&m.range, &m.horizontal, &m.vertical, &m.anchor};
  // The order matters: halving and velocity scale the measured distance, the offset is added
  // unscaled, and units come last so that the offset is converted too. In Beam Test, 100 m halved
  // is 50, at a velocity of 1470 and a range scale of 1 it is 49, and a 2 m offset makes 51 m or
  // 167.3 ft.
  if (s.half_range)
    for (float* v : distances) *v *= 0.5f;
  if (!perspective) {
    const float k = s.sound_velocity * float(1.0 / 1500.0) * program.protocol.range_scale;
    for (float* v : distances) *v *= k;
  }
  if (m.kind == Measured::Kind::BeamTest) m.range += float(offset_m);
  // A Perspective pixel with vertical 0 has no mapped sample, so it stays at 0 instead of showing
  // the bare offset.
  if (m.kind == Measured::Kind::Rectangular && (!perspective || m.vertical != 0.0f))
    m.vertical += float(offset_m);
  if (s.units != Units::Meters) {
    const double factor = s.units == Units::Feet ? 3.2808398950131231941 : 1.093613298337707665;
    for (float* v : distances) *v = float(double(*v) * factor);
  }
  return m;
}

template <typename... Args>
void Write(std::array<char, 32>& out, const char* format, Args... args) {
  // Cuts longer texts to 31 characters and always ends them with a zero byte.
  std::snprintf(out.data(), out.size(), format, args...);
}

// Draws with the measuring-mark flag held, so that a pipeline run and a mouse move never draw
// the marks over each other.
template <typename Draw>
void WithMarksFlag(CursorState& cursor, Draw draw) {
  while (cursor.drawing_marks.exchange(true)) std::this_thread::yield();
  // The flag is not recursive: a draw that called WithMarksFlag again would spin here forever.
  draw();
  cursor.drawing_marks = false;
}

void AnchorMark(Program& program, Host& host) {
  const Point a = program.cursor.anchor;
  // ShowDisplayImage waits for this flag, so no new blit starts while the mark is drawn. The
  // earlier value is put back afterwards, so a flag that was already set stays set.
  const bool was_busy = program.display.display_busy.exchange(true);
  {
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.SetClipRect(kImageClip);
    dc.SetNullBrush();
    auto square = [&](int h) { dc.Rectangle(Rect{a.x - h, a.y - h, a.x + h + 1, a.y + h + 1}); };
    dc.SetPen(Color::Index(kBlack));
    square(6);
    // Black squares on both sides of the light one drawn later, so the mark stands out from light
    // and dark echoes alike; the plus gets a black outline for the same reason.
    square(4);
    const Point plus[] = {{a.x - 1, a.y - 9}, {a.x + 1, a.y - 9}, {a.x + 1, a.y - 1}, {a.x + 9, a.y - 1},
                          {a.x + 9, a.y + 1}, {a.x + 1, a.y + 1}, {a.x + 1, a.y + 9}, {a.x - 1, a.y + 9},
                          {a.x - 1, a.y + 1}, {a.x - 9, a.y + 1}, {a.x - 9, a.y - 1}, {a.x - 1, a.y - 1},
                          {a.x - 1, a.y - 9}};
    dc.Polyline(plus);
    dc.SetPen(Color::Index(kLightGrey));
    square(5);
    dc.MoveTo(a.x - 8, a.y);
    dc.LineTo(a.x + 9, a.y);
    dc.MoveTo(a.x, a.y - 8);
    dc.LineTo(a.x, a.y + 9);
  }
  program.display.display_busy = was_busy;
  host.Present(kMainWindow, Intersect(Rect{a.x - 10, a.y - 10, a.x + 11, a.y + 11}, kImageClip));
}

void MeasureText(Program& program, Host& host, Point c) {
  std::array<char, 32> text{};
  Write(text, "%3.2f%s", double(program.cursor.anchor_distance), LengthSuffix(program.settings.units));
  Rect drawn;
  {
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.SetClipRect(kImageClip);
    dc.SelectFont(FontId::Interface);
    dc.SetBkMode(BackgroundMode::Transparent);
    const Size size = dc.TextExtent(text.data());
    const int left = c.x - size.width / 2;
    // Puts the text on the side of the cursor away from the anchor. With a height of 16 and the
    // cursor at y = 300, the top is 275 when the anchor is lower on the screen and 310 otherwise.
    const int top = c.y < program.cursor.anchor.y ? c.y - 25 : c.y + 26 - size.height;
    dc.SetTextColor(Color::Index(kBlack));
    for (const Point o : {Point{-1, -1}, Point{1, -1}, Point{-1, 1}, Point{1, 1}})
      dc.TextOut(left + o.x, top + o.y, text.data());
    dc.SetTextColor(Color::Index(kLightGrey));
    dc.TextOut(left, top, text.data());
    // One pixel wider on each side than the text, to take in the black outline.
    drawn = Intersect(Rect{left - 1, top - 1, left + size.width + 2, top + size.height + 2}, kImageClip);
  }
  if (!drawn.Empty()) host.Present(kMainWindow, drawn);
}

}  // namespace

bool InDisplayArea(Point p) {
  return p.x >= 2 && p.x <= 1013 && p.y >= 61 && p.y <= 602;
}

CursorTexts ComputeCursorReadout(const Program& program, Point cursor) {
  CursorTexts texts;
  const Measured m = Measure(program, cursor);
  const char* unit = LengthSuffix(program.settings.units);
  switch (m.kind) {
    case Measured::Kind::None:
      break;
    case Measured::Kind::NotAvailable:
      Write(texts.box1, "%s", "n/a");
      Write(texts.box2, "%s", "n/a");
      break;
    case Measured::Kind::BeamTest:
      Write(texts.box1, "%3.2f%s", double(m.range), unit);
      Write(texts.box2, "Beam %d", m.channel);
      break;
    case Measured::Kind::Rectangular:
      Write(texts.box1, "%5.2f%s", double(m.horizontal), unit);
      Write(texts.box2, "%5.2f%s", double(m.vertical), unit);
      break;
    case Measured::Kind::RangeBearing:
      Write(texts.box1, "%3.2f%s", double(m.range), unit);
      // Zero-padded to five characters: 7.5 reads 007.5 and -45 reads -45.0.
      Write(texts.box2, "%05.1f Deg", double(m.bearing));
      break;
  }
  texts.anchor_distance = m.anchor;
  return texts;
}

void CursorReadout(Program& program, Host& host, Point cursor) {
  CursorTexts texts;
  const bool inside = InDisplayArea(cursor);
  // Outside the image the boxes are only cleared. The stored pointer and distance keep their last
  // inside values, so the measuring text stays where it was.
  if (inside) {
    texts = ComputeCursorReadout(program, cursor);
    program.cursor.last = cursor;
    program.cursor.pointer = cursor;
    if (program.cursor.measure_mode) program.cursor.anchor_distance = texts.anchor_distance;
  }
  {
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    dc.FillRect(kReadoutBox1, Color::Index(0));
    dc.FillRect(kReadoutBox2, Color::Index(0));
    if (inside) {
      dc.SelectFont(FontId::Interface);
      // The boxes are filled with index 0, which is light in the Rev Grey table, so that table
      // takes a different text colour.
      dc.SetTextColor(Color::Index(program.settings.color_table == kRevGreyTable ? 121 : kLightGrey));
      dc.SetBkColor(Color::Index(0));
      dc.SetClipRect(kReadoutBox1);
      dc.TextOut(kReadoutBox1.left, kReadoutBox1.top, texts.box1.data());
      dc.SetClipRect(kReadoutBox2);
      dc.TextOut(kReadoutBox2.left, kReadoutBox2.top, texts.box2.data());
    }
  }
  host.Present(kMainWindow, Union(kReadoutBox1, kReadoutBox2));
}

// ToggleMeasureMode does not check this itself, so callers have to ask first.
bool MeasuringAllowed(const Program& program) {
  const Settings& s = program.settings;
  switch (s.display_mode) {
    case DisplayMode::Sector:
      return !program.display.remove_background;
    case DisplayMode::Profile:
      return !s.profile_waterfall;
    case DisplayMode::Perspective:
      return true;
    default:
      return false;
  }
}

void ToggleMeasureMode(CursorState& cursor, Point click) {
  cursor.measure_mode = !cursor.measure_mode;
  if (cursor.measure_mode) {
    cursor.anchor = click;
    // The text starts from zero instead of the distance left by the previous measurement.
    cursor.anchor_distance = 0.0f;
  }
}

void EndMeasuring(CursorState& cursor) {
  cursor.measure_mode = false;
}

void DrawAnchorMark(Program& program, Host& host) {
  WithMarksFlag(program.cursor, [&] { AnchorMark(program, host); });
}

void DrawMeasureText(Program& program, Host& host, Point cursor) {
  WithMarksFlag(program.cursor, [&] { MeasureText(program, host, cursor); });
}

void RedrawMeasuringLine(Program& program, Host& host) {
  CursorState& cursor = program.cursor;
  if (!cursor.measure_mode || !InDisplayArea(cursor.pointer)) return;
  // Holds the flag once for both parts and calls the unguarded functions; DrawAnchorMark and
  // DrawMeasureText would each try to take it again and hang.
  WithMarksFlag(cursor, [&] {
    AnchorMark(program, host);
    MeasureText(program, host, cursor.pointer);
  });
}

void ForgetCursorReadoutPosition(Program& program) {
  // Only last is reset. pointer stays, because RedrawMeasuringLine still needs it to place the
  // text.
  program.cursor.last = Point{-1, -1};
}

}  // namespace orvolt
