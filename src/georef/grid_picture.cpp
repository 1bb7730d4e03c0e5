/*
 * Turns a DepthGrid into a 256-colour picture with two maps, a colour bar and labels. The grid's
 * extent fixes the scale and layout, and one pass over its cells finds the depth range. Maps and
 * bar then take their colours from the same depth-to-index mapping, so a colour means the same
 * depth everywhere. Cells and bar are written straight into the image rows, while tracks, frames
 * and text go through a device context on the same image.
 */
#include "georef/grid_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/device_context.h"
#include "platform/image8.h"

namespace orvolt::georef {

namespace {

// Palette layout: the ramp fills indices 1 to 200, 0 marks empty cells, and 250 to 252 are fixed
// colours. A ramp of more than 249 entries would run into the background index.
constexpr uint8_t kRampFirst = 1;
constexpr int kRampSize = 200;
constexpr uint8_t kNoData = 0;
constexpr uint8_t kBackground = 250;
constexpr uint8_t kInk = 251;
constexpr uint8_t kTrack = 252;
constexpr int kMargin = 40;
constexpr int kBarWidth = 24;
constexpr int kLabelWidth = 90;

// Shallow yellow through green and teal to deep blue: lightness falls with depth.
Rgb Ramp(double t) {
  static constexpr Rgb kStops[] = {{253, 231, 37}, {94, 201, 98}, {33, 145, 140}, {59, 82, 139}, {68, 1, 84}};
  constexpr int kLast = int(std::size(kStops)) - 1;
  const double x = std::clamp(t, 0.0, 1.0) * kLast;
  // The cap at kLast - 1 keeps i + 1 inside the table when t is 1: x = 4 gives i = 3 and f = 1,
  // the last stop. For t = 0.3, x = 1.2 blends a fifth of the way from stop 1 to stop 2, giving
  // {82, 190, 106}.
  const int i = std::min(int(x), kLast - 1);
  const double f = x - i;
  auto mix = [&](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * f)); };
  return {mix(kStops[i].r, kStops[i + 1].r), mix(kStops[i].g, kStops[i + 1].g),
          mix(kStops[i].b, kStops[i + 1].b)};
}

std::string Metres(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f m", v);
  return text;
}

}  // namespace

IndexedPicture DrawGridPicture(const DepthGrid& grid, const std::vector<Track>& tracks,
                               const std::string& title, int max_width) {
  // Two maps side by side: the mean shows the seabed, the shoalest depth what stands on it.
  struct Panel {
    const char* caption;
    double (*value)(const CellStats&);
  };
  static constexpr Panel kPanels[] = {{"mean depth", [](const CellStats& s) { return s.Mean(); }},
                                      {"shoalest depth", [](const CellStats& s) { return double(s.min); }}};
  constexpr int kPanelCount = int(std::size(kPanels));
  const CellExtent e = grid.Extent();
  // Whole pixels per cell: 900 wide with 100 columns gives 450 / 100 = 4. With 600 columns the
  // quotient is 0 and is raised to 1, so a wide grid exceeds max_width. The inner max keeps a grid
  // without columns from dividing by zero.
  const int scale = int(std::max<int64_t>(1, max_width / kPanelCount / std::max<int64_t>(e.cols, 1)));
  const int map_w = int(std::max<int64_t>(e.cols * scale, 1)),
            map_h = int(std::max<int64_t>(e.rows * scale, 1));
  // The bar may be taller than a flat map, so that its five labels do not overlap.
  const int bar_h = std::max(map_h, 160);
  const int width = kMargin + kPanelCount * (map_w + kMargin) + kBarWidth + kLabelWidth;
  const int height = kMargin + bar_h + kMargin;

  // Both maps share this range, from the least minimum to the greatest mean; cell maxima play no
  // part.
  double shallow = 0.0, deep = 1.0;
  bool any = false;
  for (int64_t r = e.row0; r < e.row0 + e.rows; ++r)
    for (int64_t c = e.col0; c < e.col0 + e.cols; ++c)
      if (const CellStats* s = grid.Find(c, r)) {
        shallow = any ? std::min(shallow, double(s->min)) : double(s->min);
        deep = any ? std::max(deep, s->Mean()) : s->Mean();
        any = true;
      }
  // A flat grid would make index_of divide by zero; one at 12 m throughout gets the range 12 to 13
  // m.
  if (!(deep > shallow)) deep = shallow + 1.0;

  Image8 image(width, height);
  Palette& palette = image.color_table();
  for (int i = 0; i < kRampSize; ++i) palette[size_t(kRampFirst + i)] = Ramp(double(i) / (kRampSize - 1));
  palette[kNoData] = {225, 225, 225};
  palette[kBackground] = {255, 255, 255};
  palette[kInk] = {0, 0, 0};
  palette[kTrack] = {220, 30, 30};
  image.Fill(kBackground);
  // With a range of 10 to 20 m, 15 m gives 0.5 * 199 = 99.5, rounded to 100, hence index 101. The
  // clamp keeps every result off the reserved indices.
  auto index_of = [&](double depth) {
    return uint8_t(kRampFirst +
                   std::clamp(int(std::lround((depth - shallow) / (deep - shallow) * (kRampSize - 1))), 0,
                              kRampSize - 1));
  };
  DeviceContext dc(image);
  dc.SelectFont(FontId::Interface);
  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::Index(kInk));
  const double cell = grid.Cell();
  for (int k = 0; k < kPanelCount; ++k) {
    const int left = kMargin + k * (map_w + kMargin);
    for (int y = 0; y < map_h; ++y) {
      // Image rows run south and grid rows north: with row0 = 10, 5 rows and scale 4, y = 0 to 3
      // shows row 14 and y = 19 row 10.
      const int64_t row = e.row0 + e.rows - 1 - y / scale;
      uint8_t* line = image.Row(kMargin + y) + left;
      for (int x = 0; x < map_w; ++x) {
        const CellStats* s = grid.Find(e.col0 + x / scale, row);
        line[x] = s != nullptr ? index_of(kPanels[k].value(*s)) : kNoData;
      }
    }
    // A track may leave the grid, so it is clipped to its own map. The clip must be lifted before
    // the frame and caption, which lie outside it.
    dc.SetClipRect({left, kMargin, left + map_w, kMargin + map_h});
    dc.SetPen(Color::Index(kTrack), 1);
    // Fractions of a cell are kept: with 2 m cells, col0 = 100 and scale 4, easting 203 lies 1.5
    // cells in, 6 pixels from the left edge.
    auto pixel = [&](const ProjectedPoint& p) {
      return Point{left + int(std::floor((p.easting / cell - double(e.col0)) * scale)),
                   kMargin + int(std::floor((double(e.row0 + e.rows) - p.northing / cell) * scale))};
    };
    for (const Track& track : tracks) {
      std::vector<Point> points;
      for (const ProjectedPoint& p : track) points.push_back(pixel(p));
      if (points.size() >= 2) dc.Polyline(points);
    }
    dc.ResetClip();
    dc.SetPen(Color::Index(kInk), 1);
    dc.SetNullBrush();
    dc.Rectangle({left - 1, kMargin - 1, left + map_w + 1, kMargin + map_h + 1});
    dc.TextOut(left, kMargin - 16, kPanels[k].caption);
  }

  const int bar_x = kMargin + kPanelCount * (map_w + kMargin);
  for (int y = 0; y < bar_h; ++y) {
    const uint8_t v = index_of(shallow + (deep - shallow) * y / std::max(bar_h - 1, 1));
    std::fill(image.Row(kMargin + y) + bar_x, image.Row(kMargin + y) + bar_x + kBarWidth, v);
  }
  dc.Rectangle({bar_x - 1, kMargin - 1, bar_x + kBarWidth + 1, kMargin + bar_h + 1});
  constexpr int kTicks = 5;
  for (int k = 0; k < kTicks; ++k) {
    // Ticks divide the bar and the depth range alike: a 160-pixel bar has them at 0, 39, 79, 119
    // and 159.
    const int y = kMargin + (bar_h - 1) * k / (kTicks - 1);
    dc.MoveTo(bar_x + kBarWidth, y);
    dc.LineTo(bar_x + kBarWidth + 5, y);
    dc.TextOut(bar_x + kBarWidth + 8, y - 6, Metres(shallow + (deep - shallow) * k / (kTicks - 1)));
  }
  dc.TextOut(kMargin, 4, title);
  char scale_text[64];
  std::snprintf(scale_text, sizeof scale_text, "north up, %g m cells, tracks in red", cell);
  dc.TextOut(kMargin, kMargin + bar_h + 12, scale_text);

  IndexedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = image.pixels();
  // The picture's colour entries start with blue, so red and blue change places here.
  for (size_t i = 0; i < 256; ++i) picture.colors[i] = {palette[i].b, palette[i].g, palette[i].r, 0};
  return picture;
}

}  // namespace orvolt::georef
