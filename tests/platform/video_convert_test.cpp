/*
 * Feeds small hand-made camera frames to ConvertToBitmap24 and checks the bitmap bytes, or the
 * refusal when frame, target or format does not fit. BitmapImageSize24 sizes the output buffers,
 * so both functions must agree on the row padding.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <vector>

#include "platform/video_device.h"

namespace orvolt {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ConvertToBitmap24, EachFormatGivesBottomUpBlueGreenRedRowsPaddedToFourBytes) {
  struct Case {
    const char* name;
    uint32_t format;
    Size size;
    // 0 stands for lines without padding, so a two-pixel RGB24 line then takes 6 bytes.
    uint32_t bytes_per_line;
    Bytes frame;
    Bytes bitmap;
  };
  // In the first case a row is 2 * 3 = 6 bytes, padded to 8, and the second frame line comes out
  // first. The YUV cases use video range: luma 16 gives 0 and 235 gives 255, with 128 as neutral
  // chroma.
  const std::vector<Case> cases = {
      {"RGB24 with padded lines", V4L2_PIX_FMT_RGB24, {2, 2}, 8,
       {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12},
       {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}},
      {"BGR24", V4L2_PIX_FMT_BGR24, {2, 1}, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0, 0}},
      {"GREY", V4L2_PIX_FMT_GREY, {2, 1}, 0, {50, 200}, {50, 50, 50, 200, 200, 200, 0, 0}},
      {"YUYV white then black", V4L2_PIX_FMT_YUYV, {2, 1}, 0, {235, 128, 16, 128}, {255, 255, 255, 0, 0, 0, 0, 0}},
      {"UYVY white then black", V4L2_PIX_FMT_UYVY, {2, 1}, 0, {128, 235, 128, 16}, {255, 255, 255, 0, 0, 0, 0, 0}},
      {"YUYV pure red", V4L2_PIX_FMT_YUYV, {2, 1}, 0, {81, 90, 81, 240}, {0, 0, 255, 0, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    // The 0xAA fill exposes padding bytes that the conversion leaves unwritten, since they must
    // come out as 0.
    Bytes out(BitmapImageSize24(c.size), 0xAA);
    ASSERT_TRUE(ConvertToBitmap24(c.format, c.size, c.bytes_per_line, c.frame, out)) << c.name;
    // Pure red comes out within the rounding of the integer conversion.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.bitmap[i], 1) << c.name << " byte " << i;
  }
}

TEST(ConvertToBitmap24, ShortFramesSmallTargetsAndCompressedFormatsAreRefused) {
  Bytes out(BitmapImageSize24({2, 2}));
  // 11 bytes, one less than two unpadded lines of 6.
  const Bytes short_frame(2 * 3 + 2 * 3 - 1);
  EXPECT_FALSE(ConvertToBitmap24(V4L2_PIX_FMT_RGB24, {2, 2}, 0, short_frame, out));
  const Bytes padded_short(8 + 6 - 1);  // the last line may end without padding, not earlier
  EXPECT_FALSE(ConvertToBitmap24(V4L2_PIX_FMT_RGB24, {2, 2}, 8, padded_short, out));
  EXPECT_TRUE(ConvertToBitmap24(V4L2_PIX_FMT_RGB24, {2, 2}, 8, Bytes(8 + 6), out));
  Bytes small(out.size() - 1);
  EXPECT_FALSE(ConvertToBitmap24(V4L2_PIX_FMT_RGB24, {2, 2}, 0, Bytes(12), small));
  // 100 bytes would be plenty for raw pixels, so the refusal comes from the format.
  EXPECT_FALSE(ConvertToBitmap24(V4L2_PIX_FMT_MJPEG, {2, 2}, 0, Bytes(100), out));
  // Indexes count from 0, so this one is just past the end.
  EXPECT_EQ(OpenV4l2Device(kMaxVideoDrivers), nullptr);
}

// An odd width ends a packed YUV row with a whole pair, so a frame must hold it: the last
// pixel's colour is in the pair's last byte.
TEST(ConvertToBitmap24, OddWidthPackedYuvNeedsTheWholeLastPair) {
  struct Case {
    uint32_t format;
    Size size;
    size_t frame_bytes;
    bool converted;
  };
  // Three pixels need two pairs, 8 bytes a row, so two rows take 16 and 15 are refused.
  const Case cases[] = {
      {V4L2_PIX_FMT_YUYV, {1, 1}, 3, false}, {V4L2_PIX_FMT_UYVY, {1, 1}, 3, false},
      {V4L2_PIX_FMT_YUYV, {1, 1}, 4, true},  {V4L2_PIX_FMT_UYVY, {3, 2}, 8 + 7, false},
      {V4L2_PIX_FMT_UYVY, {3, 2}, 8 + 8, true},
  };
  for (const Case& c : cases) {
    Bytes out(BitmapImageSize24(c.size));
    const Bytes frame(c.frame_bytes, 128);
    EXPECT_EQ(ConvertToBitmap24(c.format, c.size, 0, frame, out), c.converted)
        << c.size.width << " x " << c.size.height << " from " << c.frame_bytes << " bytes";
  }
}

}  // namespace
}  // namespace orvolt
