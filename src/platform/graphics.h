// Plain drawing value types shared by images, surfaces, the device context and the hosts:
// points, rectangles, RGB colours, palettes and the colour argument of drawing calls (a palette
// index or an explicit RGB value, as a classic colour reference can be either).
#pragma once

#include <array>
#include <cstdint>

namespace orvolt {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Left and top inclusive, right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.Empty()) return Rect{};
  return r;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A surface pixel: 0x00RRGGBB, the layout of a 32-bit true-colour screen.
inline constexpr uint32_t PackRgb(Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}
inline constexpr Rgb UnpackRgb(uint32_t p) {
  return Rgb{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

using Palette = std::array<Rgb, 256>;

// The first entry of least squared distance: how a true-colour pixel maps back to an index.
uint8_t NearestPaletteIndex(const Palette& palette, Rgb color);

// A drawing colour: an entry of the selected palette, or an RGB value.
class Color {
 public:
  static constexpr Color Index(uint8_t index) { return Color(true, index, {}); }
  static constexpr Color FromRgb(Rgb rgb) { return Color(false, 0, rgb); }
  static constexpr Color FromRgb(uint8_t r, uint8_t g, uint8_t b) { return Color(false, 0, Rgb{r, g, b}); }

  bool is_index() const { return is_index_; }
  uint8_t index() const { return index_; }
  Rgb rgb() const { return rgb_; }
  friend bool operator==(const Color&, const Color&) = default;

 private:
  constexpr Color(bool is_index, uint8_t index, Rgb rgb) : is_index_(is_index), index_(index), rgb_(rgb) {}
  bool is_index_;
  uint8_t index_;
  Rgb rgb_;
};

}  // namespace orvolt
