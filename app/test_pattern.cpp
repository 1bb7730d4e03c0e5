/*
 * Builds a 256-entry colour table and paints a fixed scene that exercises DeviceContext's drawing
 * calls. DrawTestPattern picks most colours by index, so it needs a table laid out as
 * TestPatternPalette does it: the ramp in 0..118, then the interface colours. The fan and one set
 * of labels are first drawn into 8-bit images given the same table, then blitted to the surface.
 * Apart from the background fill, coordinates are constants reaching x 1014 and y 717, so the
 * scene does not scale.
 */
#include "test_pattern.h"

#include <algorithm>
#include <cmath>

#include "platform/device_context.h"
#include "platform/image8.h"

namespace orvolt {

Palette TestPatternPalette() {
  Palette p{};
  for (int i = 0; i <= 118; ++i) {
    // The step is widened to 0..255 before the channels are derived: i = 59 gives v = 127 and the
    // entry {42, 84, 127}.
    const auto v = static_cast<uint8_t>(i * 255 / 118);
    p[i] = Rgb{static_cast<uint8_t>(v / 3), static_cast<uint8_t>(v * 2 / 3), v};
  }
  const Rgb fixed[] = {{0, 179, 0},     {143, 179, 0}, {71, 71, 71},   {143, 143, 143},
                       {215, 215, 215}, {0, 0, 161},   {0, 0, 0},      {179, 0, 0},
                       {255, 0, 0},     {150, 0, 0},   {255, 255, 255}};
  // The first entry lands on 119 and the last, white, on 129. The index constants in
  // DrawTestPattern count on this order: 125 is black and 127 is {255, 0, 0}.
  for (int i = 0; i < 11; ++i) p[119 + i] = fixed[i];
  for (int i = 130; i < 256; ++i) p[i] = Rgb{150, 0, 0};
  return p;
}

void DrawTestPattern(Surface& surface, const Palette& palette) {
  DeviceContext dc(surface, palette);
  const Color panel = Color::Index(125), grey = Color::Index(122), light = Color::Index(123);
  const Color dark = Color::Index(121), green = Color::Index(120), red = Color::Index(127);
  dc.FillRect(surface.Bounds(), panel);

  // A fan picture in an 8-bit image with its own colour table, shown 1:1 where the display goes.
  Image8 image(1012, 542);
  image.color_table() = palette;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The fan's apex is at (505, 541), with dy counted upwards. atan2 takes dx first, so a is 0
      // straight up and grows to the right; the limit 1.0472 is 60 degrees to each side.
      const double dx = x - 505.0, dy = 541.0 - y;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double a = std::atan2(dx, dy);
      // 0.236 spreads radius 500 over the 118 ramp steps. The sine shifts that by up to 20 levels,
      // which can leave the ramp near the apex or rim, hence the clamp before the cast.
      const int level = static_cast<int>(r * 0.236 + 20 * std::sin(a * 12));
      if (r < 500 && std::fabs(a) < 1.0472) image.Set(x, y, static_cast<uint8_t>(std::clamp(level, 0, 118)));
    }
  DeviceContext idc(image);
  idc.SetPen(Color::Index(128));
  idc.SetNullBrush();
  for (int ring = 1; ring <= 5; ++ring)
    idc.Arc(Rect{505 - 100 * ring, 541 - 100 * ring, 506 + 100 * ring, 542 + 100 * ring}, Point{1011, 0},
            Point{0, 0});
  dc.BlitImage(2, 61, image, Rect{0, 0, 1012, 542});

  // The range label and a strip of every font.
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.SetBkColor(Color::Index(0));
  dc.SetTextColor(light);
  dc.SelectFont(FontId::RangeLabel);
  dc.TextOut(10, 0, "100 M");
  dc.SelectFont(FontId::Panel);
  dc.TextOut(330, 12, "Altitude 12.5");
  dc.SelectFont(FontId::Interface);
  dc.SetTextColor(grey);
  dc.SetBkColor(panel);
  dc.TextOut(600, 4, "Interface font: Range Gain Display Persistence");
  dc.SelectFont(FontId::System);
  dc.TextOut(600, 20, "System font: 0123456789 M FT YDS");
  Image8 labels(120, 16);
  labels.color_table() = palette;
  DeviceContext ldc(labels);
  ldc.SelectFont(FontId::Image);
  ldc.SetBkMode(BackgroundMode::Transparent);
  ldc.SetTextColor(Color::Index(123));
  ldc.TextOut(0, 0, "20.0");
  ldc.TextOut(48, 0, "40.0");
  dc.BlitImage(600, 38, labels, Rect{0, 0, 120, 16});

  // Four dials: disc, ticks, value disc, needle, value and name.
  const char* names[] = {"Range", "Gain", "Display", "Persistence"};
  const char* values[] = {"100", "10", "20", "0"};
  for (int d = 0; d < 4; ++d) {
    const int cx = 402 + 70 * d, cy = 658, r = 27;
    dc.SetPen(light);
    dc.SetBrush(grey);
    dc.Ellipse(Rect{cx - r, cy - r, cx + r + 1, cy + r + 1});
    dc.SetPen(panel);
    for (int p = 0; p <= 10; ++p) {
      // Eleven ticks, 30 degrees apart, run from lower left to lower right. The last term puts the
      // middle tick at the top, as y grows downwards: p = 5 gives -90 degrees. Adding 0.5 before
      // the cast rounds to the nearest pixel.
      const float theta = static_cast<float>((30 * p - 150) * 3.141592654 / 180 - 1.570796327);
      dc.MoveTo(static_cast<int>(cx + 26 * std::cos(theta) + 0.5f),
                static_cast<int>(cy + 26 * std::sin(theta) + 0.5f));
      dc.LineTo(static_cast<int>(cx + 20 * std::cos(theta) + 0.5f),
                static_cast<int>(cy + 20 * std::sin(theta) + 0.5f));
    }
    dc.SetBrush(panel);
    dc.Ellipse(Rect{cx - 15, cy - 15, cx + 16, cy + 16});
    dc.SetPen(green);
    // The needle sits on tick 2 + 2 * d, so dial 0 points left and dial 3 points right.
    const float theta = static_cast<float>((30 * (2 + 2 * d) - 150) * 3.141592654 / 180 - 1.570796327);
    dc.MoveTo(static_cast<int>(cx + 7 * std::cos(theta) + 0.5f),
              static_cast<int>(cy + 7 * std::sin(theta) + 0.5f));
    dc.LineTo(static_cast<int>(cx + 15 * std::cos(theta) + 0.5f),
              static_cast<int>(cy + 15 * std::sin(theta) + 0.5f));
    dc.SelectFont(FontId::Interface);
    dc.SetTextColor(Color::FromRgb(255, 255, 255));
    dc.SetBkColor(panel);
    const Size v = dc.TextExtent(values[d]);
    dc.TextOut(cx - v.width / 2, cy - v.height / 2, values[d]);
    dc.SetTextColor(light);
    const Size n = dc.TextExtent(names[d]);
    dc.TextOut(cx - n.width / 2, cy + r + 4, names[d]);
  }

  // Push buttons, a colour scale, lines of several widths, a stretched thumbnail.
  for (int b = 0; b < 3; ++b) {
    const int y = 636 + 24 * b;
    dc.SetPen(panel);
    dc.SetBrush(grey);
    dc.Rectangle(Rect{225, y, 345, y + 22});
    dc.SetPen(light);
    dc.MoveTo(226, y + 20);
    dc.LineTo(226, y + 1);
    dc.LineTo(344, y + 1);
    dc.SetPen(dark, 2);
    dc.MoveTo(343, y + 2);
    dc.LineTo(343, y + 20);
    dc.LineTo(227, y + 20);
    const char* labels_text[] = {"Build Reference", "Store Reference", "Clear Image"};
    dc.SetTextColor(panel);
    dc.SetBkColor(grey);
    const Size t = dc.TextExtent(labels_text[b]);
    dc.TextOut(285 - t.width / 2, y + 2, labels_text[b]);
  }
  // One row per step, from index 118 at y 605 to index 2 at y 716, where 111 * 118 / 112 is 116.
  for (int y = 605; y < 717; ++y)
    dc.FillRect(Rect{1006, y, 1014, y + 1}, Color::Index(static_cast<uint8_t>(118 - (y - 605) * 118 / 112)));
  for (int w = 1; w <= 3; ++w) {
    dc.SetPen(Color::Index(static_cast<uint8_t>(118 + w)), w);
    const Point zigzag[] = {{20, 620 + 20 * w}, {60, 605 + 20 * w}, {100, 620 + 20 * w}, {140, 605 + 20 * w}};
    dc.Polyline(zigzag);
  }
  dc.SetPen(red);
  dc.SetNullBrush();
  dc.Rectangle(Rect{700, 640, 820, 700});
  dc.SetStretchMode(StretchMode::WhiteOnBlack);
  dc.StretchImage(Rect{850, 620, 1000, 700}, image, Rect{0, 0, 1012, 542});
  // The ellipse reaches 10 pixels past the red rectangle on each side, so with this clip only its
  // pieces near the four corners show.
  dc.SetClipRect(Rect{700, 640, 820, 700});
  dc.SetPen(light);
  dc.Ellipse(Rect{690, 630, 830, 710});
  dc.ResetClip();
}

}  // namespace orvolt
