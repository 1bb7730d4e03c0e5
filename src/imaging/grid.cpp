/*
 * Draws the range grid of the current display mode into the display image and paints the large
 * range label on the main window. DrawGrid picks the grid by mode, and the Sector grid is built
 * here from the sector angle, the grid spacing and the range offset. Its lines take GridValue, so
 * drawing again with Grid off erases them, provided the geometry is unchanged. The label bypasses
 * the display image: PaintRangeLabel draws the text from RangeLabelText on the window surface and
 * presents that rectangle.
 */
#include "imaging/grid.h"

#include <cmath>
#include <cstdio>

#include "imaging/beam_test_display.h"
#include "imaging/color_tables.h"
#include "imaging/image_text.h"
#include "imaging/linear_mode.h"
#include "imaging/mode_geometry.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kApexX = 505;
constexpr int kApexY = 541;

// A point of the upward fan at radius r along angle a, shifted down by the offset pixels.
void PlotFanPoint(Image8& image, double r, float a, int offset_pixels, uint8_t value) {
  // Adding 0.5 before truncation rounds to the nearest pixel. Fan angles lie around pi, where the
  // cosine is negative, so a larger r moves the point up: at a = pi and r = 100 with no offset it
  // lands on (505, 441).
  const int x = int(std::trunc(kApexX + r * std::sin(double(a)) + 0.5));
  const int y = int(std::trunc(kApexY + r * std::cos(double(a)) + 0.5 + offset_pixels));
  if (x >= 0 && x < kDisplayWidth && y >= 0 && y < kDisplayHeight) image.Set(x, y, value);
}

}  // namespace

void DrawSectorGrid(Program& program) {
  const uint8_t value = GridValue(program);
  Image8& image = program.display.image;
  const float sector = program.geometry.sector_angle_deg;
  const float f = GridSpacing(program);
  const int offset = program.head.range_offset;
  const int k = ApexOffsetPixels(offset, program.range.range);
  // Without an offset ring 0 has radius 0 and would be just the apex, so the rings start at 1.
  // With an offset, ring 0 is the near edge of the range and is drawn.
  const int first_ring = offset == 0 ? 1 : 0;

  // At a spacing of 100 the line covers rows 541 down to 42, which is 500 pixels.
  for (int y = kApexY; float(y) > float(kApexY) - 5.0f * f && y >= 0; --y)
    if (y < kDisplayHeight) image.Set(kApexX, y, value);

  // Radii grow by k while PlotFanPoint moves the centre down by k, so the two cancel on the centre
  // line: ring v crosses it v * f pixels above the apex, whatever the offset.
  const float far = 5.0f * f + float(k);
  for (int side : {-1, +1}) {
    const float a = EdgeAngle(sector, side);
    for (int r = k; float(r) < far; ++r) PlotFanPoint(image, r, a, k, value);
  }

  ForEachArcAngle(sector, [&](float a) {
    for (int v = first_ring; v <= 5; ++v)
      PlotFanPoint(image, int(std::trunc(float(v) * f + float(k))), a, k, value);
  });

  char text[32];
  const float label_step = LabelStep(program);
  const char* format = LabelFormat(program);
  auto label_at = [&](float angle, int v, TextAlign align, float shown) {
    // No k here: this radius runs from the unshifted apex, which matches where the rings cross the
    // centre line.
    const double r = double(float(v) * f);
    const int x = int(std::trunc(kApexX + std::sin(double(angle)) * r + 0.5));
    const int y = int(std::trunc(kApexY + std::cos(double(angle)) * r + 0.5));
    FormatLabel(text, format, shown);
    DrawImageText(program, x, y, align, text, true);
  };
  // With an offset, one column of labels runs up the centre line, including the near edge at v =
  // 0. Otherwise both fan edges are labelled from v = 1.
  if (offset != 0) {
    const float centre = float(kDisplayPi);
    for (int v = 0; v <= 5; ++v) label_at(centre, v, TextAlign::Right, float(v) * label_step + float(offset));
  } else {
    for (int v = 1; v <= 5; ++v) label_at(EdgeAngle(sector, +1), v, TextAlign::Right, float(v) * label_step);
    for (int v = 1; v <= 5; ++v) label_at(EdgeAngle(sector, -1), v, TextAlign::Left, float(v) * label_step);
  }
}

void DrawGrid(Program& program) {
  switch (program.settings.display_mode) {
    case DisplayMode::Sector:
      DrawSectorGrid(program);
      break;
    case DisplayMode::Linear:
      DrawLinearGrid(program, GridValue(program));
      break;
    case DisplayMode::Perspective:
      DrawPerspectiveGrid(program);
      break;
    case DisplayMode::Profile:
      DrawProfileGrid(program);
      break;
    case DisplayMode::BeamTest:
      DrawBeamTestGrid(program, GridValue(program));
      break;
  }
}

// The view points into buffer when there is an offset and at constant or range table text
// otherwise, so the caller must keep buffer alive while using the result.
std::string_view RangeLabelText(const Program& program, char (&buffer)[32]) {
  const int index = program.head.range_index;
  const int offset = program.head.range_offset;
  const bool lowest = index == program.head_limits.min_range_index;
  // HalfRange takes effect in the label at the head's lowest range index; at a higher index the
  // normal text is used.
  const bool half = program.settings.half_range && lowest;
  int n = 0;
  if (offset != 0) {
    // Whole metres suffice above the lowest range: offset 10 with a 20 m range gives "10 to 30 M".
    // The lowest range needs decimals, so offset 2 with HalfRange at index 0 gives "2 to 2.75 M".
    if (!lowest) {
      n = std::snprintf(buffer, sizeof buffer, "%d to %d M", offset, offset + program.range.range_m);
    } else if (half) {
      n = std::snprintf(buffer, sizeof buffer, "%d to %4.2f M", offset,
                        double(offset) + (index == 0 ? 0.75 : 2.5));
    } else {
      n = std::snprintf(buffer, sizeof buffer, "%d to %3.1f M", offset,
                        double(float(offset) + program.range.range));
    }
    // snprintf returns the length it wanted to write, or a negative value on error. An error
    // becomes an empty view, and a cut text is limited to the 31 characters stored.
    return std::string_view(buffer, size_t(n < 0 ? 0 : n >= int(sizeof buffer) ? int(sizeof buffer) - 1 : n));
  }
  if (half) {
    // Rows are picked by the numeric value of Units, so their order must follow that enum.
    static constexpr const char* kHalf[3][2] = {
        {"0.75 M", "2.5 M"}, {"2.25 FT", "7.5 FT"}, {"0.75 YDS", "2.5 YDS"}};
    return kHalf[int(program.settings.units)][index == 0 ? 0 : 1];
  }
  const RangeEntry& entry = RangeEntryOf(index);
  switch (program.settings.units) {
    case Units::Feet:
      return entry.feet_name;
    case Units::Yards:
      return entry.yards_name;
    case Units::Meters:
      break;
  }
  return entry.meters_name;
}

void PaintRangeLabel(Program& program, Host& host) {
  const Rect label{10, 0, 300, 52};
  {
    // The inner block ends the device context's lifetime before Present is called.
    Surface& surface = host.WindowSurface(kMainWindow);
    DeviceContext dc(surface, program.display.drawing_palette.colors);
    // The filled rectangle is the one presented below, so a shorter text leaves nothing behind of
    // a longer one.
    dc.FillRect(label, Color::Index(0));
    dc.SelectFont(FontId::RangeLabel);
    dc.SetTextColor(Color::Index(program.settings.color_table == kRevGreyTable ? 121 : 123));
    dc.SetBkColor(Color::Index(0));
    dc.SetBkMode(BackgroundMode::Opaque);
    char buffer[32];
    dc.TextOut(10, 0, RangeLabelText(program, buffer));
  }
  host.Present(kMainWindow, label);
}

}  // namespace orvolt
