/*
 * Shows live video in a popup window and hands frames of the same device to the recording. Opening
 * takes the first driver that answers, settles on a format that fits the frame buffer, then starts
 * a preview timer and connects the recorder's source. From then on two paths grab from one device
 * under the video lock: the preview into the shared pixel buffer, and the recorder into a buffer
 * of its own. A loss noticed by either path is handled by the preview, which disconnects the
 * device. Closing unhooks the recorder before the device goes.
 */
#include "ui/video_capture.h"

#include <algorithm>
#include <string>

#include "model/menu_ids.h"
#include "platform/byte_order.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// Added to the frame size for the outer window rectangle: a 640 x 480 frame gives a window of 646
// x 505.
constexpr int kFrameWidthAllowance = 6;    // frame of the capture window
constexpr int kFrameHeightAllowance = 25;  // frame and caption
constexpr int kFormatCombo = 101;

// The image shares the frame buffer with a header, so the header size is taken off first. An empty
// size does not fit either, which also rejects a device that reports no format. 1024 x 768 at
// three bytes a pixel needs 2359296 bytes and is refused.
bool Fits(Size size) {
  return size.width > 0 && size.height > 0 &&
         BitmapImageSize24(size) <= kFrameBufferSize - kFrameHeaderSize;
}

void RefuseTooLarge(Host& host, Size size) {
  const std::string text = "Video frames of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                           " pixels are larger than the frame buffer of 1500000 bytes\nChoose a smaller video format";
  host.ShowMessage(kMainWindow, text, kVideoTitle, MessageIcon::Warning);
}

// Null means no device at this index, and the caller goes on to the next. A supplied open_device
// replaces both other sources; the test pattern exists at index 0 alone.
std::unique_ptr<VideoDevice> OpenDriver(const VideoState& video, int index) {
  if (video.open_device) return video.open_device(index);
  if (video.test_pattern) return index == 0 ? MakeTestPatternDevice() : nullptr;
  return OpenV4l2Device(index);
}

// Connects or disconnects the recorder's hook. The recording lock is taken with the video lock
// not held, as the link thread takes them in the other order.
void SetRecorderSource(Program& program, VideoFrameSource* source) {
  std::lock_guard lock(program.recording.lock);
  program.recording.video = source;
}

// Resizes the capture window to the frame plus its frame allowance, keeping its top-left.
void SizeToFrame(Host& host, Size frame) {
  const Rect f = host.WindowFrame(kVideoCaptureWindow);
  host.MoveWindow(kVideoCaptureWindow, Rect{f.left, f.top, f.left + frame.width + kFrameWidthAllowance,
                                            f.top + frame.height + kFrameHeightAllowance});
  host.SetWindowTitle(kVideoCaptureWindow, kVideoTitle);
}

// The driver is gone or refused: the window stays without video, marked closed.
void Disconnect(Program& program, Host& host) {
  SetRecorderSource(program, nullptr);
  VideoState& video = program.video;
  // Declared outside the locked block so that the device is destroyed after the lock is released,
  // and a slow close does not hold up a thread waiting for it.
  std::unique_ptr<VideoDevice> device;
  {
    std::lock_guard lock(video.lock);
    video.open = false;
    device = std::move(video.device);
  }
  if (video.window_exists) host.KillTimer(kVideoCaptureWindow, kPreviewTimer);
}

// The lock covers the grab but not the drawing. The recorder copies into its own buffer, so it
// does not disturb these pixels meanwhile.
void Preview(Program& program, Host& host) {
  VideoState& video = program.video;
  bool lost = false;
  Size size;
  {
    std::lock_guard lock(video.lock);
    if (!video.open || !video.device) return;
    size = video.frame;
    if (!video.device->Grab(std::span<uint8_t>(*video.pixels).first(BitmapImageSize24(size))))
      lost = video.device->Lost();
  }
  // The flag may have been set by CopyFrame, which leaves the closing to this function. A failed
  // grab without a loss is no reason to close: the buffer is drawn as it stands and the next tick
  // tries again.
  if (lost || video.lost) {
    video.lost = false;
    Disconnect(program, host);
    return;
  }
  Surface& surface = host.WindowSurface(kVideoCaptureWindow);
  BlitBitmap24(surface, Point{0, 0}, size, *video.pixels);
  host.Present(kVideoCaptureWindow, surface.Bounds());
}

// A combo box of the device's formats with OK and Cancel.
class FormatDialog final : public DialogSource {
 public:
  FormatDialog(std::vector<VideoFormat> formats, const VideoFormat& current) : formats_(std::move(formats)) {
    // If the current format is not in the list the selection stays -1, and OK then counts as no
    // choice.
    for (size_t i = 0; i < formats_.size(); ++i)
      if (formats_[i] == current) selected_ = int(i);
  }
  std::string Caption() const override { return std::string(kVideoFormatCaption); }
  Size ClientSize() const override { return Size{260, 96}; }
  std::optional<Point> Position() const override { return std::nullopt; }
  std::vector<DialogControl> Controls() const override {
    std::vector<DialogControl> c(4);
    c[0].kind = ControlKind::Label;
    c[0].rect = Rect{12, 12, 90, 28};
    c[0].text = "Frame size:";
    c[1].id = kFormatCombo;
    c[1].kind = ControlKind::ComboBox;
    c[1].rect = Rect{92, 10, 248, 30};
    for (const VideoFormat& f : formats_) c[1].items.push_back(f.name);
    c[1].selected = selected_;
    c[2].id = kDialogOk;
    c[2].kind = ControlKind::PushButton;
    c[2].rect = Rect{60, 56, 140, 80};
    c[2].text = "OK";
    c[2].default_button = true;
    c[3].id = kDialogCancel;
    c[3].kind = ControlKind::PushButton;
    c[3].rect = Rect{160, 56, 240, 80};
    c[3].text = "Cancel";
    return c;
  }
  // Goes up with each accepted selection, marking that Controls() now returns a different state.
  int Revision() const override { return revision_; }
  void Notify(const DialogEvent& event) override {
    if (event.kind == DialogEventKind::SelectionChanged && event.id == kFormatCombo && event.index >= 0 &&
        event.index < int(formats_.size())) {
      selected_ = event.index;
      ++revision_;
    } else if (event.kind == DialogEventKind::Clicked && (event.id == kDialogOk || event.id == kDialogCancel)) {
      result_ = event.id;
    } else if (event.kind == DialogEventKind::Close) {
      result_ = kDialogCancel;
    }
  }
  std::optional<int> Result() const override { return result_; }
  // Empty on Cancel, on closing the dialog and on OK without a selection. The index needs no upper
  // check here because the constructor and Notify store valid ones only.
  std::optional<VideoFormat> Chosen() const {
    if (result_ != kDialogOk || selected_ < 0) return std::nullopt;
    return formats_[size_t(selected_)];
  }

 private:
  std::vector<VideoFormat> formats_;
  int selected_ = -1;
  int revision_ = 0;
  std::optional<int> result_;
};

}  // namespace

// The zero fill matters: it leaves the compression field at 0, meaning uncompressed, and the high
// bytes of the two 16-bit fields clear. The positive height declares the rows bottom-up.
void StoreBitmapInfoHeader24(Size size, std::span<uint8_t, kBitmapInfoHeaderSize> to) {
  std::fill(to.begin(), to.end(), uint8_t(0));
  uint8_t* h = to.data();
  StoreLE32(h, uint32_t(kBitmapInfoHeaderSize));
  StoreLE32(h + 4, uint32_t(size.width));
  StoreLE32(h + 8, uint32_t(size.height));
  h[12] = 1;   // planes
  h[14] = 24;  // bits per pixel
  StoreLE32(h + 20, uint32_t(BitmapImageSize24(size)));
}

Size CaptureFrameSource::FrameSize() const {
  std::lock_guard lock(video_.lock);
  return video_.frame;
}

// Writes the header followed by the image and returns their total length, or 0 for no frame. The
// size is read again under the lock, since the format may have changed after FrameSize() was
// called; a buffer too small for the new format gets 0. The header is written after a successful
// grab.
size_t CaptureFrameSource::CopyFrame(std::span<uint8_t> to) {
  std::lock_guard lock(video_.lock);
  if (!video_.open || !video_.device || video_.lost) return 0;
  const size_t image = BitmapImageSize24(video_.frame);
  if (to.size() < kBitmapInfoHeaderSize + image) return 0;
  if (!video_.device->Grab(to.subspan(kBitmapInfoHeaderSize, image))) {
    // The main thread's next preview closes it; the recording goes on without frames.
    if (video_.device->Lost()) video_.lost = true;
    return 0;
  }
  StoreBitmapInfoHeader24(video_.frame, to.first<kBitmapInfoHeaderSize>());
  return kBitmapInfoHeaderSize + image;
}

void OpenVideoWindow(Program& program, Host& host) {
  DestroyVideoWindow(program, host);
  VideoState& video = program.video;
  WindowDefinition definition;
  definition.class_name = std::string(kVideoTitle);
  definition.title = std::string(kVideoTitle);
  definition.kind = WindowKind::OwnedPopup;
  definition.parent = kMainWindow;
  definition.frame = Rect{0, 0, 0, 0};
  host.CreateWindow(kVideoCaptureWindow, definition);
  host.ShowWindow(kVideoCaptureWindow);
  video.window_exists = true;

  std::unique_ptr<VideoDevice> device;
  int index = 0;
  // The increment runs once more after a device is found, so a device at index 0 leaves the loop
  // with index 1. That is why index - 1 is stored below.
  for (; index < kMaxVideoDrivers && !device; ++index) device = OpenDriver(video, index);
  if (device) {
    // A format too large to record is replaced by the largest the frame buffer holds.
    VideoFormat format = device->Format();
    if (!Fits(format.size)) {
      const Size refused = format.size;
      std::optional<VideoFormat> best;
      // The strict comparison keeps the first of several formats with equal image size.
      for (const VideoFormat& f : device->Formats())
        if (Fits(f.size) && (!best || BitmapImageSize24(f.size) > BitmapImageSize24(best->size))) best = f;
      if (!best || !device->SetFormat(*best)) {
        RefuseTooLarge(host, refused);
        device.reset();
      }
    }
  }
  if (device) {
    // Read back from the device because the format may just have been replaced.
    const Size frame = device->Format().size;
    {
      std::lock_guard lock(video.lock);
      video.device = std::move(device);
      video.open = true;
      video.lost = false;
      video.driver_index = index - 1;
      video.frame = frame;
    }
    SizeToFrame(host, frame);
    host.SetTimer(kVideoCaptureWindow, kPreviewTimer, kPreviewRateMs);
    // Connected last, outside the video lock, so the recorder finds the device and frame size
    // already in place.
    SetRecorderSource(program, &video.source);
  }
  PlaceVideoWindow(program, host);
}

// Puts the top-left corner so that the frame ends 4 pixels short of the main window's right edge:
// with that edge at 1280, a 640 wide frame starts at 636. Without a device the frame is 0 x 0.
void PlaceVideoWindow(Program& program, Host& host) {
  VideoState& video = program.video;
  if (!video.window_exists) return;
  Size frame;
  {
    std::lock_guard lock(video.lock);
    frame = video.frame;
  }
  const Rect main = host.WindowScreenRect(kMainWindow);
  const Size client = host.ClientSize(kVideoCaptureWindow);
  const int left = main.right - frame.width - 4;
  const int top = main.bottom - frame.height - host.Metrics().border;
  host.MoveWindow(kVideoCaptureWindow, Rect{left, top, left + client.width, top + client.height});
  host.Invalidate(kVideoCaptureWindow, Rect{});
}

// The lock is not held while the dialog runs, so preview and recording can go on. The device may
// be lost in that time, hence the second check before SetFormat.
void ChangeVideoFormat(Program& program, Host& host) {
  VideoState& video = program.video;
  std::vector<VideoFormat> formats;
  VideoFormat current;
  {
    std::lock_guard lock(video.lock);
    if (!video.window_exists || !video.open || !video.device) return;
    formats = video.device->Formats();
    current = video.device->Format();
  }
  if (formats.empty()) return;  // no format dialog to offer
  FormatDialog dialog(formats, current);
  host.RunDialog(kMainWindow, dialog);
  const std::optional<VideoFormat> chosen = dialog.Chosen();
  if (!chosen || *chosen == current) return;
  // Tested before the device is touched, so a refused choice leaves the running format as it was.
  if (!Fits(chosen->size)) return RefuseTooLarge(host, chosen->size);
  Size frame;
  {
    std::lock_guard lock(video.lock);
    if (!video.device || !video.device->SetFormat(*chosen)) return;
    // Format and frame size change under one lock, so CopyFrame cannot pair the new format with
    // the old size.
    video.frame = frame = video.device->Format().size;
  }
  SizeToFrame(host, frame);
  PlaceVideoWindow(program, host);
}

// Also works when nothing is open, as OpenVideoWindow relies on. Disconnect must come before
// window_exists is cleared, because it stops the timer only while that flag is set.
void DestroyVideoWindow(Program& program, Host& host) {
  VideoState& video = program.video;
  Disconnect(program, host);
  if (video.window_exists) host.DestroyWindow(kVideoCaptureWindow);
  std::lock_guard lock(video.lock);
  video.window_exists = false;
  video.driver_index = -1;
  video.frame = Size{};
}

// Turns false as soon as a loss is flagged, even before the preview has closed the device.
bool VideoWindowAnswers(Program& program) {
  VideoState& video = program.video;
  std::lock_guard lock(video.lock);
  return video.window_exists && video.open && !video.lost;
}

void UpdateVideoMenuItems(Program& program) {
  // In other run modes the three items keep the state they have.
  if (program.settings.run_mode != RunMode::Head) return;
  const bool answers = VideoWindowAnswers(program);
  for (int id : {kMenuRecordVideoEnable, kMenuChangeVideoFormat, kMenuVideoRecordingRate})
    program.menu.Enable(id, answers);
}

void VideoCaptureWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Timer:
      if (message.param == kPreviewTimer) Preview(program, host);
      break;
    case MessageType::Paint: {
      // The last frame again; nothing before the first.
      VideoState& video = program.video;
      Size size;
      {
        std::lock_guard lock(video.lock);
        if (!video.open) break;
        size = video.frame;
      }
      // Repaints from the shared buffer without a grab, so painting takes no frame from the
      // device.
      Surface& surface = host.WindowSurface(kVideoCaptureWindow);
      BlitBitmap24(surface, Point{0, 0}, size, *video.pixels);
      host.Present(kVideoCaptureWindow, surface.Bounds());
      break;
    }
    case MessageType::Close:
      DestroyVideoWindow(program, host);
      break;
    default:
      break;
  }
}

}  // namespace orvolt
