#include "ui/program_icon.h"

#include <algorithm>
#include <cmath>

namespace orvolt {

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// Paints "over" with straight alpha.
void Over(Rgba& dst, const Rgba& src) {
  const double a = src.a + dst.a * (1.0 - src.a);
  if (a <= 0.0) {
    dst = {};
    return;
  }
  dst.r = (src.r * src.a + dst.r * dst.a * (1.0 - src.a)) / a;
  dst.g = (src.g * src.a + dst.g * dst.a * (1.0 - src.a)) / a;
  dst.b = (src.b * src.a + dst.b * dst.a * (1.0 - src.a)) / a;
  dst.a = a;
}

// One sample point in the unit square (0,0 top left).
Rgba Sample(double x, double y) {
  constexpr double kPi = 3.14159265358979323846;
  Rgba c;
  // A rounded tile.
  const double radius = 0.18;
  const double cx = std::clamp(x, radius, 1.0 - radius);
  const double cy = std::clamp(y, radius, 1.0 - radius);
  if (std::hypot(x - cx, y - cy) > radius) return c;
  c = {0.04, 0.09, 0.20, 1.0};

  // The fan: 120 degrees opening downwards from the head near the top.
  const double hx = 0.5, hy = 0.14;
  const double dx = x - hx, dy = y - hy;
  const double r = std::hypot(dx, dy);
  const double angle = std::atan2(dx, dy) * 180.0 / kPi;  // 0 straight down
  const double fan_radius = 0.80;
  if (r < fan_radius && std::abs(angle) < 60.0) {
    const double t = r / fan_radius;
    Over(c, {0.05 + 0.10 * t, 0.55 + 0.25 * t, 0.60 + 0.15 * t, 0.55 + 0.35 * t});
    // Range rings.
    for (double ring : {0.33, 0.58}) {
      if (std::abs(r - ring) < 0.018) Over(c, {0.75, 0.95, 1.0, 0.55});
    }
    // The seabed echo: a bright band across the fan.
    const double seabed = 0.70 + 0.05 * std::sin(x * 9.0);
    if (std::abs(y - seabed) < 0.035) Over(c, {1.0, 0.80, 0.15, 0.95});
  }
  // The fan's edges.
  if (r < fan_radius && std::abs(std::abs(angle) - 60.0) * kPi / 180.0 * r < 0.015)
    Over(c, {0.85, 1.0, 1.0, 0.8});
  // The head.
  if (std::hypot(dx, dy) < 0.055) Over(c, {1.0, 1.0, 1.0, 1.0});
  return c;
}

}  // namespace

std::vector<uint32_t> DrawProgramIcon(int size) {
  std::vector<uint32_t> pixels(size_t(std::max(size, 0)) * size_t(std::max(size, 0)));
  constexpr int kSub = 4;  // 4 × 4 samples a pixel smooth the edges at the small sizes
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Rgba s = Sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      const auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
      const double n = kSub * kSub;
      const uint32_t alpha = channel(a / n);
      const uint32_t red = a > 0 ? channel(r / a) : 0;
      const uint32_t green = a > 0 ? channel(g / a) : 0;
      const uint32_t blue = a > 0 ? channel(b / a) : 0;
      pixels[size_t(py) * size_t(size) + size_t(px)] = alpha << 24 | red << 16 | green << 8 | blue;
    }
  }
  return pixels;
}

}  // namespace orvolt
