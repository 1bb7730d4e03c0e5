// Video capture devices as the program uses them: a frame size and a choice of formats, and the
// current frame as a 24-bit bitmap (blue, green, red; rows bottom-up, each padded to 4 bytes).
// Two kinds: a V4L2 device (/dev/video0..9) and a built-in test pattern that moves and counts
// its frames, for machines without a camera and for tests.
//
// Threads: a device is not locked inside; its owner serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/surface.h"

namespace orvolt {

inline constexpr int kMaxVideoDrivers = 10;

struct VideoFormat {
  Size size;
  uint32_t pixel_format = 0;  // the device's code (V4L2 fourcc); 0 for the test pattern
  std::string name;           // what a person chooses by, e.g. "640 x 480 YUYV"
  friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// Bytes of one 24-bit bitmap row.
inline constexpr size_t BitmapStride24(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
inline constexpr size_t BitmapImageSize24(Size size) {
  return BitmapStride24(size.width) * size_t(size.height);
}

class VideoDevice {
 public:
  virtual ~VideoDevice() = default;
  virtual std::string Name() const = 0;
  virtual std::string Version() const = 0;
  virtual VideoFormat Format() const = 0;
  virtual std::vector<VideoFormat> Formats() const = 0;
  // Switches to one of Formats(); false leaves the format as it was.
  virtual bool SetFormat(const VideoFormat& format) = 0;
  // The current frame into to (BitmapImageSize24 of the format); false when none can be had:
  // to is too small, the wait timed out, or the device is gone (then Lost() says so for ever).
  virtual bool Grab(std::span<uint8_t> to) = 0;
  virtual bool Lost() const = 0;
};

// Copies 24-bit bottom-up rows of a size x picture unscaled with its top-left at (x, y) of the
// surface, cut to the surface.
void BlitBitmap24(Surface& surface, Point at, Size size, std::span<const uint8_t> pixels);

// One captured V4L2 frame (pixel_format a fourcc, rows bytes_per_line apart, 0 for packed)
// as 24-bit bottom-up rows; false for a format not converted or a frame shorter than its size.
bool ConvertToBitmap24(uint32_t pixel_format, Size size, uint32_t bytes_per_line, std::span<const uint8_t> frame,
                       std::span<uint8_t> to);

// Driver index 0..9 as /dev/video<index>, when it is a capture device whose format can be
// delivered as 24-bit pixels; null otherwise.
std::unique_ptr<VideoDevice> OpenV4l2Device(int index);

// The moving test pattern, first at 320 x 240; each Grab is the next frame.
std::unique_ptr<VideoDevice> MakeTestPatternDevice();

// Frame n of the test pattern: colour ramps that move with n, a white square that crosses the
// picture, and "Frame nnnnnn" in the system font near the top-left. The picture is drawn in
// scratch, whose size is the frame's.
void DrawTestPatternFrame(uint64_t n, Surface& scratch, std::span<uint8_t> to);

}  // namespace orvolt
