/*
 * Produces a moving synthetic picture behind the VideoDevice interface. SetFormat sizes a scratch
 * surface, and each successful Grab draws the next numbered frame there and then copies it out as
 * a bottom-up 24-bit bitmap. The picture depends only on the frame number and the surface size, so
 * the same number gives the same image.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/device_context.h"
#include "platform/surface.h"
#include "platform/video_device.h"

namespace orvolt {

namespace {

class TestPatternDevice final : public VideoDevice {
 public:
  TestPatternDevice() { SetFormat(Formats().front()); }
  std::string Name() const override { return "Test pattern"; }
  std::string Version() const override { return "1.0"; }
  VideoFormat Format() const override { return format_; }
  std::vector<VideoFormat> Formats() const override {
    // The last is larger than a recorded frame may be, so that its refusal can be seen.
    std::vector<VideoFormat> formats;
    for (Size s : {Size{320, 240}, Size{160, 120}, Size{640, 480}, Size{800, 600}, Size{1024, 768}})
      formats.push_back(VideoFormat{s, 0, std::to_string(s.width) + " x " + std::to_string(s.height) + " RGB"});
    return formats;
  }
  bool SetFormat(const VideoFormat& format) override {
    // Only a listed format is accepted; a refusal leaves the current format and scratch surface as
    // they were.
    for (const VideoFormat& f : Formats())
      if (f == format) {
        format_ = f;
        scratch_ = Surface(f.size.width, f.size.height);
        return true;
      }
    return false;
  }
  bool Grab(std::span<uint8_t> to) override {
    // A buffer that is too small is refused before next_ advances, so no frame number is skipped.
    if (to.size() < BitmapImageSize24(format_.size)) return false;
    DrawTestPatternFrame(next_++, scratch_, to);
    return true;
  }
  bool Lost() const override { return false; }

 private:
  VideoFormat format_;
  Surface scratch_;  // sized with the format, so a grab allocates nothing
  uint64_t next_ = 1;
};

}  // namespace

void DrawTestPatternFrame(uint64_t n, Surface& picture, std::span<uint8_t> to) {
  const int w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0 || to.size() < BitmapImageSize24(Size{w, h})) return;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = picture.Row(y);
    for (int x = 0; x < w; ++x) {
      // The cast keeps the low eight bits, so the gradient wraps and scrolls. At x = 160 of 320,
      // frame 1 gives 127 + 4 = 131.
      const uint8_t r = uint8_t(x * 255 / w + n * 4);
      const uint8_t g = uint8_t(y * 255 / h + n * 2);
      // A checkerboard of 16-pixel squares whose two levels swap every four frames.
      const uint8_t b = uint8_t(((x / 16 + y / 16 + int(n / 4)) & 1) ? 200 : 40);
      row[x] = PackRgb(Rgb{r, g, b});
    }
  }
  const Palette palette{};
  DeviceContext dc(picture, palette);
  const int side = std::max(8, h / 6);
  const int travel = std::max(1, w - side);
  // The square moves four pixels a frame and jumps back to the left edge. At 320 x 240, side is 40
  // and travel 280, so frame 69 puts it at 276 and frame 70 at 0.
  const int sx = int((n * 4) % uint64_t(travel));
  dc.FillRect(Rect{sx, h / 2 - side / 2, sx + side, h / 2 + side / 2}, Color::FromRgb(255, 255, 255));
  char text[32];
  std::snprintf(text, sizeof text, "Frame %06llu", static_cast<unsigned long long>(n % 1000000));
  dc.SelectFont(FontId::System);
  dc.SetTextColor(Color::FromRgb(0, 0, 0));
  dc.SetBkColor(Color::FromRgb(255, 255, 255));
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.TextOut(4, 4, text);

  const size_t stride = BitmapStride24(w);
  for (int y = 0; y < h; ++y) {
    // The bitmap stores its bottom row first, so picture row 0 lands in the last stride.
    uint8_t* out = to.data() + size_t(h - 1 - y) * stride;
    const uint32_t* row = picture.Row(y);
    for (int x = 0; x < w; ++x) {
      const Rgb c = UnpackRgb(row[x]);
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
    }
    // Clears the row padding, which would otherwise keep old bytes of the caller's buffer.
    std::memset(out + 3 * size_t(w), 0, stride - 3 * size_t(w));
  }
}

std::unique_ptr<VideoDevice> MakeTestPatternDevice() { return std::make_unique<TestPatternDevice>(); }

}  // namespace orvolt
