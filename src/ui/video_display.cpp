/*
 * Draws the video frame stored with a played-back record in a popup of its own. Paint messages and
 * the per-record step ShowPlaybackFrame both end in DrawRecordedFrame, which takes the bytes from
 * PlaybackState and has the header checked before a pixel is read. Only ShowPlaybackFrame brings
 * the popup up, and only while the playback flag that the close box clears is set.
 */
#include "ui/video_display.h"

#include "datafiles/recording.h"
#include "platform/byte_order.h"
#include "platform/host.h"
#include "platform/video_device.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

// The view is cut to kFrameBufferSize, so a larger frame_size cannot reach past the buffer.
// Without a frame it is empty, which RecordedFrameSize refuses as shorter than the headers.
std::span<const uint8_t> CurrentFrame(const Program& program) {
  const PlaybackState& playback = program.playback;
  if (!playback.frame_present) return {};
  return std::span<const uint8_t>(*playback.frame).first(std::min<size_t>(playback.frame_size, kFrameBufferSize));
}

}  // namespace

std::optional<Size> RecordedFrameSize(std::span<const uint8_t> frame) {
  if (frame.size() < kFrameHeaderSize) return std::nullopt;
  const uint8_t* info = frame.data() + kBitmapFileHeaderSize;
  const int32_t width = int32_t(LoadLE32(info + 4));
  const int32_t height = int32_t(LoadLE32(info + 8));
  // Only 24-bit bottom-up frames, the kind the recorder writes; each row is padded to 4 bytes.
  if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) return std::nullopt;
  // The depth is 16 bits, low byte first, so 24 is stored as 24 and then 0.
  if (info[14] != 24 || info[15] != 0) return std::nullopt;
  const Size size{width, height};
  // The subtraction cannot wrap, since the length was checked first. A frame 10 pixels wide has
  // 30-byte rows padded to 32.
  if (BitmapImageSize24(size) > frame.size() - kFrameHeaderSize) return std::nullopt;
  return size;
}

void DrawRecordedFrame(Program& program, Host& host) {
  const std::span<const uint8_t> frame = CurrentFrame(program);
  const std::optional<Size> size = RecordedFrameSize(frame);
  if (!size) return;
  Surface& surface = host.WindowSurface(kVideoPlaybackWindow);
  BlitBitmap24(surface, Point{0, 0}, *size, frame.subspan(kFrameHeaderSize));
  host.Present(kVideoPlaybackWindow, surface.Bounds());
}

void ShowPlaybackFrame(Program& program, Host& host) {
  const PlaybackState& playback = program.playback;
  if (program.settings.run_mode != RunMode::File || !playback.frame_present || !playback.video_playback_enabled)
    return;
  const std::optional<Size> size = RecordedFrameSize(CurrentFrame(program));
  if (!size) return;
  // A popup already on screen keeps its place and size, even if this frame has other dimensions.
  if (!host.IsWindowVisible(kVideoPlaybackWindow)) {
    const Rect main = host.WindowScreenRect(kMainWindow);
    // With the main window's right edge at 1024, a 320-pixel frame starts at 1024 - 320 - 4 = 700.
    const int left = main.right - size->width - 4;
    const int top = main.bottom - size->height - host.Metrics().border;
    host.MoveWindow(kVideoPlaybackWindow, Rect{left, top, left + size->width, top + size->height});
    ShowRaiseAndUpdate(host, kVideoPlaybackWindow);
  }
  DrawRecordedFrame(program, host);
}

void PlaceVideoPlaybackWindow(Host& host) {
  const Rect main = host.WindowScreenRect(kMainWindow);
  const Point at{main.right - 230, main.bottom - 188};
  host.MoveWindow(kVideoPlaybackWindow, Rect{at.x, at.y, at.x + 226, at.y + 165});
}

void VideoPlaybackWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint:
      if (program.settings.run_mode == RunMode::File) DrawRecordedFrame(program, host);
      break;
    case MessageType::Close:
      // The close box hides it until command 170 asks for video playback again.
      host.HideWindow(kVideoPlaybackWindow);
      // Left set, this flag would let the next record with a frame show the window again.
      program.playback.video_playback_enabled = false;
      break;
    default:
      break;
  }
}

}  // namespace orvolt
