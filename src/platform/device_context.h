// DeviceContext: draws on a Surface (through a selected drawing palette) or on an Image8 with
// pens, brushes, text, clipping and image blits, the way the core's drawing code asks for them.
// A context is cheap: make one for each drawing operation and let it go.
//
// Colours. A palette-index colour draws palette[index] on a surface and the index itself on an
// image; an RGB colour draws itself on a surface and the nearest entry of the image's colour
// table on an image. Defaults: black 1-pixel pen, white brush, black text on an opaque white
// background, the System font, no clip beyond the target, stretch mode BlackOnWhite, current
// position (0, 0).
//
// Rasterisation rules (x to the right, y down; a Rect covers left..right-1 by top..bottom-1):
// - Every pixel written lies inside the target and the clip rectangle; the rest is dropped.
// - FillRect covers exactly the pixels of its Rect, in the given colour, with no pen.
// - LineTo draws from the current position to the end point, which it leaves out (so joined
//   lines set each pixel once), and moves the current position there. With n = the larger of
//   |dx| and |dy|, pixel i = 0..n-1 lies i steps along the major axis and
//   sign(d) * floor((2 i |d| + n) / (2 n)) along the minor one (nearest, ties away from the
//   start). A zero-length line draws nothing. A pen of width w > 1 stamps a w x w square at every
//   pixel of that line, the end point included, its top-left (w-1)/2 left of and above the pixel.
// - Polyline joins its points with the line rule above; the last point is not drawn by a 1-pixel
//   pen, and the current position is neither used nor changed.
// - Rectangle covers its Rect: the pen's outline is the outermost w rings inside it, the brush
//   fills the rest; with the null pen the brush fills the whole Rect; with the null brush only the
//   outline is drawn.
// - Ellipse covers the pixels of its Rect whose centres lie in the ellipse inscribed in the Rect:
//   (2x + 1 - (l + r))^2 h^2 + (2y + 1 - (t + b))^2 w^2 <= w^2 h^2 for w = r - l, h = b - t
//   (so Rect (cx - r, cy - r, cx + r + 1, cy + r + 1) is the disc of radius r + 1/2 about the
//   centre of pixel (cx, cy)). The outline of a w-pixel pen is the covered pixels that are not
//   interior pixels (all four neighbours covered) of the same ellipse shrunk by w - 1 on every
//   side; the brush fills the other covered pixels.
// - Arc draws the ellipse outline pixels whose centre's direction from the ellipse's centre lies
//   counter-clockwise (as seen on the screen) from the direction of pixel `start` to that of
//   pixel `end`, both included; equal directions draw the whole outline. Nothing is filled.
// - TextOut puts the top-left of the text cell at (x, y). An opaque background first fills
//   x .. x + extent by y .. y + height with the background colour; then every glyph's ink is set
//   in the text colour at (pen + left + column, y + row), and the pen moves by the advance.
// - BlitImage (like SetDIBitsToDevice) copies the source Rect 1:1 with its top-left at (x, y),
//   each pixel through the image's own colour table; onto an image target indices are copied.
// - StretchImage (like StretchDIBits) maps destination column dx (0-based in the destination
//   Rect) to source columns s0 = floor(dx * sw / dw) .. max(s0 + 1, floor((dx + 1) * sw / dw)) - 1,
//   rows alike. ColorOnColor takes the first of those source pixels, WhiteOnBlack ORs and
//   BlackOnWhite ANDs them all (as RGB values on a surface, as indices on an image).
#pragma once

#include <span>
#include <string_view>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/image8.h"
#include "platform/surface.h"

namespace orvolt {

enum class BackgroundMode { Opaque, Transparent };
enum class StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3 };

class DeviceContext {
 public:
  // The context keeps a reference to the palette: it must outlive the context.
  DeviceContext(Surface& surface, const Palette& palette);
  DeviceContext(Surface& surface, const Palette&& palette) = delete;
  explicit DeviceContext(Image8& image);

  void SelectPalette(const Palette& palette) { palette_ = &palette; }
  void SelectPalette(const Palette&& palette) = delete;
  void SetPen(Color color, int width = 1);
  void SetNullPen() { pen_null_ = true; }
  void SetBrush(Color color);
  void SetNullBrush() { brush_null_ = true; }
  void SetTextColor(Color color) { text_color_ = color; }
  void SetBkColor(Color color) { bk_color_ = color; }
  void SetBkMode(BackgroundMode mode) { bk_mode_ = mode; }
  void SelectFont(FontId id) { font_ = &GetFont(id); }
  void SelectFont(const Font& font) { font_ = &font; }
  void SetStretchMode(StretchMode mode) { stretch_mode_ = mode; }
  void SetClipRect(const Rect& clip);
  void ResetClip();
  Rect ClipRect() const { return clip_; }

  void SetPixel(int x, int y, Color color);
  void FillRect(const Rect& rect, Color color);
  void MoveTo(int x, int y) { position_ = Point{x, y}; }
  void LineTo(int x, int y);
  Point CurrentPosition() const { return position_; }
  void Polyline(std::span<const Point> points);
  void Rectangle(const Rect& rect);
  void Ellipse(const Rect& rect);
  void Arc(const Rect& box, Point start, Point end);
  void TextOut(int x, int y, std::string_view text);
  Size TextExtent(std::string_view text) const { return font_->TextExtent(text); }
  const TextMetrics& GetTextMetrics() const { return font_->metrics(); }
  void BlitImage(int x, int y, const Image8& image, const Rect& source);
  void StretchImage(const Rect& destination, const Image8& image, const Rect& source);

 private:
  // A colour resolved for the target: what one pixel write stores.
  struct Ink {
    uint32_t rgb;
    uint8_t index;
  };
  Ink Resolve(Color color) const;
  void Put(int x, int y, Ink ink);
  void Stamp(int x, int y, Ink ink);  // one pen-sized dot
  void Segment(Point from, Point to, Ink ink);

  Surface* surface_ = nullptr;
  Image8* image_ = nullptr;
  const Palette* palette_ = nullptr;
  Rect bounds_;
  Rect clip_;
  Color pen_ = Color::FromRgb(0, 0, 0);
  int pen_width_ = 1;
  bool pen_null_ = false;
  Color brush_ = Color::FromRgb(255, 255, 255);
  bool brush_null_ = false;
  Color text_color_ = Color::FromRgb(0, 0, 0);
  Color bk_color_ = Color::FromRgb(255, 255, 255);
  BackgroundMode bk_mode_ = BackgroundMode::Opaque;
  const Font* font_;
  StretchMode stretch_mode_ = StretchMode::BlackOnWhite;
  Point position_;
};

}  // namespace orvolt
