/*
 * Rasterises lines, shapes, text and images onto a surface or an 8-bit image, told apart by
 * whether surface_ is set. Drawing code resolves a colour to an Ink, then either writes through
 * Put, which clips, or loops over a rectangle already cut to clip_ and writes rows directly. Those
 * direct writes rely on clip_ never reaching beyond bounds_. Lines go from Segment through Stamp
 * to Put, while ellipses and arcs test pixels against two EllipseShape objects, one for the outer
 * edge and one for the pen's inner edge.
 */
#include "platform/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orvolt {
namespace {

// Which pixels an ellipse in a Rect covers (see the header), in doubled coordinates so that pixel
// centres and the Rect's centre fall on the integer grid.
class EllipseShape {
 public:
  // Doubling puts the centre at left + right and a pixel's centre at 2x + 1. With left 0 and right
  // 5, sx_ is 5 and column 2 also gives 5, so its dx is 0.
  explicit EllipseShape(const Rect& r)
      : box_(r),
        sx_(int64_t{r.left} + r.right),
        sy_(int64_t{r.top} + r.bottom),
        w2_(int64_t{r.Width()} * r.Width()),
        h2_(int64_t{r.Height()} * r.Height()) {}

  bool Covers(int x, int y) const {
    // A box shrunk to nothing covers no pixel, so with a pen that wide the whole outer shape
    // counts as outline.
    if (box_.Empty() || !box_.Contains(x, y)) return false;
    const int64_t dx = 2 * int64_t{x} + 1 - sx_, dy = 2 * int64_t{y} + 1 - sy_;
    // The ellipse equation is multiplied out, so there is no division and no rounding; the
    // products need 64 bits.
    return dx * dx * h2_ + dy * dy * w2_ <= w2_ * h2_;
  }
  bool Interior(int x, int y) const {
    return Covers(x, y) && Covers(x - 1, y) && Covers(x + 1, y) && Covers(x, y - 1) && Covers(x, y + 1);
  }
  // Direction of a pixel's centre from the centre, counter-clockwise on the screen, in [-pi, pi].
  double Direction(Point p) const {
    // The y difference is taken centre minus pixel because screen rows grow downwards while atan2
    // angles turn counter-clockwise.
    return std::atan2(static_cast<double>(sy_ - (2 * int64_t{p.y} + 1)),
                      static_cast<double>(2 * int64_t{p.x} + 1 - sx_));
  }

 private:
  Rect box_;
  int64_t sx_, sy_, w2_, h2_;
};

Rect Shrink(const Rect& r, int by) {
  return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

}  // namespace

DeviceContext::DeviceContext(Surface& surface, const Palette& palette)
    : surface_(&surface),
      palette_(&palette),
      bounds_(surface.Bounds()),
      clip_(bounds_),
      font_(&GetFont(FontId::System)) {}

DeviceContext::DeviceContext(Image8& image)
    : image_(&image),
      bounds_{0, 0, image.width(), image.height()},
      clip_(bounds_),
      font_(&GetFont(FontId::System)) {}

void DeviceContext::SetPen(Color color, int width) {
  pen_ = color;
  // Widths below 1 count as 1. Setting a pen also ends the effect of an earlier SetNullPen.
  pen_width_ = std::max(1, width);
  pen_null_ = false;
}

void DeviceContext::SetBrush(Color color) {
  brush_ = color;
  brush_null_ = false;
}

void DeviceContext::SetClipRect(const Rect& clip) {
  clip_ = Intersect(bounds_, clip);
}
void DeviceContext::ResetClip() {
  clip_ = bounds_;
}

DeviceContext::Ink DeviceContext::Resolve(Color color) const {
  if (surface_) {
    const Rgb rgb = color.is_index() ? (*palette_)[color.index()] : color.rgb();
    return Ink{PackRgb(rgb), 0};
  }
  const uint8_t index =
      color.is_index() ? color.index() : NearestPaletteIndex(image_->color_table(), color.rgb());
  return Ink{0, index};
}

void DeviceContext::Put(int x, int y, Ink ink) {
  if (!clip_.Contains(x, y)) return;
  if (surface_)
    surface_->Row(y)[x] = ink.rgb;
  else
    image_->Row(y)[x] = ink.index;
}

void DeviceContext::Stamp(int x, int y, Ink ink) {
  if (pen_width_ == 1) {
    Put(x, y, ink);
    return;
  }
  // Width 3 starts one pixel up and left and so is centred; width 2 starts at the pixel itself and
  // grows right and down.
  const int x0 = x - (pen_width_ - 1) / 2, y0 = y - (pen_width_ - 1) / 2;
  for (int j = 0; j < pen_width_; ++j)
    for (int i = 0; i < pen_width_; ++i) Put(x0 + i, y0 + j, ink);
}

void DeviceContext::Segment(Point from, Point to, Ink ink) {
  const int dx = to.x - from.x, dy = to.y - from.y;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int n = std::max(adx, ady);
  // Besides drawing nothing for a zero-length line, this keeps n from being a zero divisor below.
  if (n == 0) return;
  const bool x_major = adx >= ady;
  const int major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int minor = x_major ? ady : adx;
  const int minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
  for (int i = 0; i < n; ++i) {
    // Rounds the minor offset to the nearest pixel: for dx 5 and dy 2, steps 0 to 4 give 0, 0, 1,
    // 1, 2.
    const int m = static_cast<int>((2 * int64_t{i} * minor + n) / (2 * int64_t{n}));
    if (x_major)
      Stamp(from.x + major_sign * i, from.y + minor_sign * m, ink);
    else
      Stamp(from.x + minor_sign * m, from.y + major_sign * i, ink);
  }
  if (pen_width_ > 1) Stamp(to.x, to.y, ink);
}

void DeviceContext::SetPixel(int x, int y, Color color) {
  Put(x, y, Resolve(color));
}

void DeviceContext::FillRect(const Rect& rect, Color color) {
  const Rect r = Intersect(rect, clip_);
  const Ink ink = Resolve(color);
  for (int y = r.top; y < r.bottom; ++y) {
    if (surface_)
      std::fill(surface_->Row(y) + r.left, surface_->Row(y) + r.right, ink.rgb);
    else
      std::fill(image_->Row(y) + r.left, image_->Row(y) + r.right, ink.index);
  }
}

void DeviceContext::LineTo(int x, int y) {
  if (!pen_null_) Segment(position_, Point{x, y}, Resolve(pen_));
  // The position moves even with a null pen, so the next LineTo starts from the right point.
  position_ = Point{x, y};
}

void DeviceContext::Polyline(std::span<const Point> points) {
  if (pen_null_) return;
  const Ink ink = Resolve(pen_);
  for (size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i], ink);
}

void DeviceContext::Rectangle(const Rect& rect) {
  if (rect.Empty()) return;
  const int rings = pen_null_ ? 0 : pen_width_;
  if (!brush_null_) FillRect(Shrink(rect, rings), brush_);
  if (rings == 0) return;
  const Ink ink = Resolve(pen_);
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      // When the rings meet in the middle, inner is never true and the pen covers everything: a
      // 6-pixel width with a 3-pixel pen would need x >= 3 and x < 3 from the left edge.
      const bool inner = x >= rect.left + rings && x < rect.right - rings && y >= rect.top + rings &&
                         y < rect.bottom - rings;
      if (!inner) Put(x, y, ink);
    }
}

void DeviceContext::Ellipse(const Rect& rect) {
  const EllipseShape outer(rect);
  // The shrink is one less than the pen width because Interior drops one more ring itself; a
  // 1-pixel pen therefore tests the unshrunk shape.
  const EllipseShape inner(Shrink(rect, pen_null_ ? 0 : pen_width_ - 1));
  const Ink pen = Resolve(pen_), brush = Resolve(brush_);
  const Rect r = Intersect(rect, clip_);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!outer.Covers(x, y)) continue;
      const bool outline = !pen_null_ && !inner.Interior(x, y);
      if (outline)
        Put(x, y, pen);
      else if (!brush_null_)
        Put(x, y, brush);
    }
}

void DeviceContext::Arc(const Rect& box, Point start, Point end) {
  if (pen_null_) return;
  constexpr double kTwoPi = 6.283185307179586;
  const EllipseShape outer(box);
  const EllipseShape inner(Shrink(box, pen_width_ - 1));
  const Ink pen = Resolve(pen_);
  const double from = outer.Direction(start);
  auto sweep = [&](double direction) {
    // fmod keeps the sign of the difference, so negative results are moved up by a full turn. From
    // 3 to -3 radians the difference is -6, which becomes about 0.283.
    double a = std::fmod(direction - from, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
  };
  // Only the directions of start and end count, so neither point has to lie on the outline.
  const double span = sweep(outer.Direction(end));
  const Rect r = Intersect(box, clip_);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!outer.Covers(x, y) || inner.Interior(x, y)) continue;
      if (span == 0 || sweep(outer.Direction(Point{x, y})) <= span) Put(x, y, pen);
    }
}

void DeviceContext::TextOut(int x, int y, std::string_view text) {
  const Font& font = *font_;
  // The background has to be filled before the glyphs, or it would cover their ink.
  if (bk_mode_ == BackgroundMode::Opaque) {
    const Size extent = font.TextExtent(text);
    FillRect(Rect{x, y, x + extent.width, y + extent.height}, bk_color_);
  }
  const Ink ink = Resolve(text_color_);
  int pen = x;
  for (char c : text) {
    const Glyph* glyph = font.Find(c);
    // A character without a glyph draws nothing and leaves the pen where it is.
    if (!glyph) continue;
    for (int row = 0; row < font.height(); ++row)
      for (int col = 0; col < glyph->width; ++col)
        if (font.Ink(*glyph, col, row)) Put(pen + glyph->left + col, y + row, ink);
    pen += glyph->advance;
  }
}

void DeviceContext::BlitImage(int x, int y, const Image8& image, const Rect& source) {
  // Cutting the source to the image first keeps the reads below inside it. The shifts come from
  // the uncut source, so a part lost at the left or top doesn't move the rest: x 10 with
  // source.left 4 gives a shift of 6.
  const Rect src = Intersect(source, Rect{0, 0, image.width(), image.height()});
  if (src.Empty()) return;
  // Destination pixels for the visible part of the source.
  const int shift_x = x - source.left, shift_y = y - source.top;
  const Rect dst = Intersect(
      Rect{src.left + shift_x, src.top + shift_y, src.right + shift_x, src.bottom + shift_y}, clip_);
  // Packing the colour table once per call leaves a single lookup per pixel. An image target
  // doesn't use the table.
  std::array<uint32_t, 256> lookup;
  if (surface_)
    for (int i = 0; i < 256; ++i) lookup[i] = PackRgb(image.color_table()[i]);
  for (int dy = dst.top; dy < dst.bottom; ++dy) {
    const uint8_t* in = image.Row(dy - shift_y);
    if (surface_) {
      uint32_t* out = surface_->Row(dy);
      for (int dx = dst.left; dx < dst.right; ++dx) out[dx] = lookup[in[dx - shift_x]];
    } else {
      uint8_t* out = image_->Row(dy);
      for (int dx = dst.left; dx < dst.right; ++dx) out[dx] = in[dx - shift_x];
    }
  }
}

void DeviceContext::StretchImage(const Rect& destination, const Image8& image, const Rect& source) {
  if (destination.Empty() || source.Empty()) return;
  const int dw = destination.Width(), dh = destination.Height();
  const int sw = source.Width(), sh = source.Height();
  // first and past bound the source span of one destination pixel. Shrinking 10 columns to 4,
  // column 1 takes source columns 2 to 4. Stretching 2 to 4, column 0 would get an empty span, so
  // past is raised to first + 1.
  auto first = [](int d, int s_len, int d_len) { return static_cast<int>(int64_t{d} * s_len / d_len); };
  auto past = [&](int d, int s_len, int d_len) {
    return std::max(first(d, s_len, d_len) + 1, first(d + 1, s_len, d_len));
  };
  const Rect r = Intersect(destination, clip_);
  const Rect image_bounds{0, 0, image.width(), image.height()};
  for (int y = r.top; y < r.bottom; ++y) {
    const int dy = y - destination.top;
    const int sy0 = first(dy, sh, dh), sy1 = past(dy, sh, dh);
    for (int x = r.left; x < r.right; ++x) {
      const int dx = x - destination.left;
      const int sx0 = first(dx, sw, dw), sx1 = past(dx, sw, dw);
      // The start value is neutral for the combination that follows: all ones for AND, zero for
      // OR.
      uint32_t value = stretch_mode_ == StretchMode::BlackOnWhite ? 0xFFFFFFFFu : 0u;
      bool any = false;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const int px = source.left + sx, py = source.top + sy;
          // Source pixels outside the image are left out; a destination pixel that finds none
          // inside keeps its old value.
          if (!image_bounds.Contains(px, py)) continue;
          const uint8_t index = image.At(px, py);
          const uint32_t v = surface_ ? PackRgb(image.color_table()[index]) : index;
          if (stretch_mode_ == StretchMode::ColorOnColor) {
            // This takes the first pixel found inside the image, which need not be the first of
            // the span.
            if (!any) value = v;
          } else if (stretch_mode_ == StretchMode::WhiteOnBlack) {
            value |= v;
          } else {
            value &= v;
          }
          any = true;
        }
      if (!any) continue;
      if (surface_)
        surface_->Row(y)[x] = value & 0xFFFFFFu;
      else
        image_->Row(y)[x] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace orvolt
