// The live camera beside the sonar picture (Head mode): the "Video" capture window with its
// preview, the frame size, the format choice and the current frame as a 24-bit bitmap for the
// recorder; and the Video Playback window that shows a recorded frame (File mode, video_display).
//
// Drivers are tried in index order 0..9 and the first that answers is used: V4L2 devices
// /dev/video0..9, or the built-in test pattern when it is asked for (--video-test-pattern).
// A frame must fit the 1,500,000-byte frame buffer that recorder and reader share: a larger
// format is refused with a message. A device that goes away stops the preview and the frames,
// never the recording of pings.
//
// Threads. The preview runs on the main thread, the recorder's CopyFrame on the link thread:
// VideoState::lock guards the device and the frame size. It nests inside RecordingState::lock
// (CopyFrame is called under it), so the main thread never takes the recording lock while it
// holds this one.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "datafiles/recording.h"
#include "datafiles/sonar_record.h"
#include "platform/host.h"
#include "platform/video_device.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr WindowId kVideoCaptureWindow = 8;
inline constexpr int kPreviewTimer = 1;
inline constexpr int kPreviewRateMs = 66;
inline constexpr std::string_view kVideoTitle = "Video";
inline constexpr std::string_view kVideoFormatCaption = "Video Format";

// The recorder's view of the capture window (RecordingState::video while a driver is connected).
class CaptureFrameSource final : public VideoFrameSource {
 public:
  explicit CaptureFrameSource(struct VideoState& video) : video_(video) {}
  Size FrameSize() const override;
  size_t CopyFrame(std::span<uint8_t> to) override;

 private:
  struct VideoState& video_;
};

struct VideoState {
  using DeviceFactory = std::function<std::unique_ptr<VideoDevice>(int index)>;
  bool test_pattern = false;  // drivers are the test pattern instead of V4L2 devices
  DeviceFactory open_device;  // for tests: stands in for the drivers when set

  std::mutex lock;  // device and frame (see the file's comment)
  bool window_exists = false;
  bool open = false;  // a driver is connected
  int driver_index = -1;
  std::unique_ptr<VideoDevice> device;
  Size frame;  // w and h of the capture format
  std::atomic<bool> lost{false};  // the device went away; the main thread then closes it
  // The preview's frame; sized once.
  std::unique_ptr<std::array<uint8_t, kFrameBufferSize>> pixels =
      std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  CaptureFrameSource source{*this};
};

// Command 170 in Head mode.
void OpenVideoWindow(Program& program, Host& host);
// Command 174: the format choice, only while the capture window is open.
void ChangeVideoFormat(Program& program, Host& host);
void PlaceVideoWindow(Program& program, Host& host);
// Destroys the capture window, if any, and marks it closed (run-mode switch, main window close).
void DestroyVideoWindow(Program& program, Host& host);
// Whether the capture window exists and answers a status request (the video menu items).
bool VideoWindowAnswers(Program& program);
// In Head mode: Record Video Enable, Change Video Format and Video Recording Rate enabled only
// while the capture window answers.
void UpdateVideoMenuItems(Program& program);
void VideoCaptureWindowProc(Program& program, Host& host, const Message& message);

// The frame size as the bitmap information header that goes before the pixels.
void StoreBitmapInfoHeader24(Size size, std::span<uint8_t, kBitmapInfoHeaderSize> to);

}  // namespace orvolt
