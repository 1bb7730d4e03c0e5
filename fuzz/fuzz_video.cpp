// Feeds arbitrary camera frames to the V4L2 frame conversion: the first four bytes choose the
// pixel format (every one the conversion takes, and one it refuses), the width and height
// (1..64 each) and the line padding; the rest is the frame, exactly as long as the driver said.
// Any read past the frame or write past the bitmap is a finding, and so is a converted bitmap
// whose row padding is not zero.
#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/video_device.h"

namespace {

constexpr uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_RGB24,
                                 V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_MJPEG};
constexpr int kMaxSide = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t format = kFormats[data[0] % std::size(kFormats)];
  const orvolt::Size frame_size{1 + data[1] % kMaxSide, 1 + data[2] % kMaxSide};
  // 0 is a packed frame; otherwise a line length around the packed one, shorter ones included.
  const uint32_t bytes_per_line = data[3] == 0 ? 0 : uint32_t(frame_size.width) * (data[3] >> 6) + (data[3] & 63);
  const std::vector<uint8_t> frame(data + 4, data + size);
  std::vector<uint8_t> bitmap(orvolt::BitmapImageSize24(frame_size), 0xAA);
  if (!orvolt::ConvertToBitmap24(format, frame_size, bytes_per_line, frame, bitmap)) return 0;
  const size_t stride = orvolt::BitmapStride24(frame_size.width);
  for (int y = 0; y < frame_size.height; ++y)
    for (size_t x = 3 * size_t(frame_size.width); x < stride; ++x)
      if (bitmap[size_t(y) * stride + x] != 0) std::abort();
  return 0;
}
