// V4L2 capture: memory-mapped streaming, converted to 24-bit bottom-up bitmap rows. Formats
// offered are the discrete frame sizes of the pixel formats converted here (packed YUV 4:2:2,
// RGB and BGR 24-bit, 8-bit grey); compressed ones are left out.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/video_device.h"

namespace orvolt {

namespace {

// The number asked for, not the number got: the driver may grant more or fewer, and Apply maps
// whatever count comes back.
constexpr int kBufferCount = 4;
constexpr int kGrabTimeoutMs = 250;  // the link thread may be the one waiting

// Every format let through here needs its own handling in ConvertToBitmap24, whose default branch
// takes whatever is left for packed YUV of two bytes a pixel.
bool Converted(uint32_t f) {
  return f == V4L2_PIX_FMT_YUYV || f == V4L2_PIX_FMT_UYVY || f == V4L2_PIX_FMT_RGB24 || f == V4L2_PIX_FMT_BGR24 ||
         f == V4L2_PIX_FMT_GREY;
}

// The code holds its first character in the lowest byte, so 0x56595559 reads "YUYV". Codes shorter
// than four characters are padded with spaces, which are dropped.
std::string FourCc(uint32_t f) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((f >> (8 * i)) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Repeats a call that a signal broke off, so a caller that looks at errno after a failure never
// finds EINTR there.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ::ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// One pixel of BT.601 YCbCr as blue, green, red.
void YuvToBgr(int y, int u, int v, uint8_t* out) {
  // The factors are scaled by 256, and the 128 rounds before the shift. White at y = 235 with
  // neutral chroma gives (298 * 219 + 128) >> 8 = 255. Strong colours land outside 0..255, hence
  // the clamp.
  const int c = y - 16, d = u - 128, e = v - 128;
  out[0] = Clamp((298 * c + 516 * d + 128) >> 8);
  out[1] = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
  out[2] = Clamp((298 * c + 409 * e + 128) >> 8);
}

// Owns the descriptor and the mapped buffers. Apply is the one way into streaming and Stop the way
// out; once lost_ is set nothing clears it, and Grab and SetFormat refuse from then on.
class V4l2Device final : public VideoDevice {
 public:
  explicit V4l2Device(int fd) : fd_(fd) {}
  ~V4l2Device() override {
    // Must come before the close, as stopping the stream and releasing the buffers need the open
    // descriptor.
    Stop();
    ::close(fd_);
  }

  // Keeps the format the device is already set to if it can be converted, else takes the first one
  // offered. Either way it goes through Apply, which maps the buffers and starts the stream.
  bool Start(const v4l2_capability& cap) {
    name_ = reinterpret_cast<const char*>(cap.card);
    // One byte each for minor and patch level: 0x060102 becomes "6.1.2".
    const uint32_t v = cap.version;
    version_ = std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_G_FMT, &fmt) < 0) return false;
    VideoFormat current{Size{int(fmt.fmt.pix.width), int(fmt.fmt.pix.height)}, fmt.fmt.pix.pixelformat, ""};
    current.name = Describe(current);
    if (!Converted(current.pixel_format)) {
      const std::vector<VideoFormat> formats = Formats();
      if (formats.empty()) return false;
      current = formats.front();
    }
    return Apply(current);
  }

  std::string Name() const override { return name_; }
  std::string Version() const override { return version_; }
  VideoFormat Format() const override { return format_; }

  std::vector<VideoFormat> Formats() const override {
    std::vector<VideoFormat> formats;
    for (uint32_t i = 0;; ++i) {
      v4l2_fmtdesc desc{};
      desc.index = i;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // The driver fails the call for the first index past its last entry, which is what ends this
      // loop and the one over sizes.
      if (Ioctl(fd_, VIDIOC_ENUM_FMT, &desc) < 0) break;
      if (!Converted(desc.pixelformat)) continue;
      for (uint32_t j = 0;; ++j) {
        v4l2_frmsizeenum size{};
        size.index = j;
        size.pixel_format = desc.pixelformat;
        if (Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
          // Stepwise sizes: offer the usual ones inside the range.
          for (Size s : {Size{160, 120}, Size{320, 240}, Size{640, 480}, Size{800, 600}})
            if (uint32_t(s.width) >= size.stepwise.min_width && uint32_t(s.width) <= size.stepwise.max_width &&
                uint32_t(s.height) >= size.stepwise.min_height && uint32_t(s.height) <= size.stepwise.max_height)
              Add(formats, VideoFormat{s, desc.pixelformat, ""});
          break;
        }
        Add(formats, VideoFormat{Size{int(size.discrete.width), int(size.discrete.height)}, desc.pixelformat, ""});
      }
    }
    return formats;
  }

  bool SetFormat(const VideoFormat& format) override {
    if (!Converted(format.pixel_format) || lost_) return false;
    // A copy, because Apply overwrites format_ as soon as the driver accepts the new one, even if
    // mapping or starting the stream fails afterwards.
    const VideoFormat before = format_;
    if (Apply(format)) return true;
    Apply(before);
    return false;
  }

  bool Grab(std::span<uint8_t> to) override {
    // The streaming test matters for the poll below: a capture queue that is not streaming reports
    // POLLERR, which would be taken for a lost device.
    if (lost_ || !streaming_ || to.size() < BitmapImageSize24(format_.size)) return false;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, kGrabTimeoutMs);
    while (r < 0 && errno == EINTR);
    // A timeout is not a loss; the next Grab may succeed.
    if (r <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Lose();
    // Take every frame that is ready and keep the newest: the queue may hold older ones.
    v4l2_buffer newest{};
    bool have = false;
    // Relies on the descriptor being non-blocking: the loop ends when the queue is empty and the
    // call fails with EAGAIN. With three frames ready, the first two go straight back to the
    // driver and the third is converted.
    for (;;) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
        if (errno != EAGAIN) Lose();
        break;
      }
      if (have && Ioctl(fd_, VIDIOC_QBUF, &newest) < 0) Lose();
      newest = buf;
      have = true;
    }
    if (!have) return false;
    bool ok = false;
    // Index and byte count come from the driver, so both are held to what was mapped before any
    // pixel is read.
    if (newest.index < buffers_.size()) {
      ok = Convert(static_cast<const uint8_t*>(buffers_[newest.index].start),
                   std::min<size_t>(newest.bytesused, buffers_[newest.index].length), to);
    }
    // Only now may the driver fill this buffer again; queued before the conversion, it could
    // change under the reader. It goes back even when the conversion failed, or the queue would
    // run dry.
    if (Ioctl(fd_, VIDIOC_QBUF, &newest) < 0) Lose();
    return ok && !lost_;
  }

  bool Lost() const override { return lost_; }

 private:
  struct Mapped {
    void* start = nullptr;
    size_t length = 0;
  };

  static std::string Describe(const VideoFormat& f) {
    return std::to_string(f.size.width) + " x " + std::to_string(f.size.height) + " " + FourCc(f.pixel_format);
  }
  static void Add(std::vector<VideoFormat>& formats, VideoFormat f) {
    // The name is set before the search because equality of formats compares it too.
    f.name = Describe(f);
    if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
  }

  bool Lose() {
    lost_ = true;
    return false;
  }

  // Works from any state, including an Apply that failed halfway: it unmaps just the buffers
  // recorded so far, and a second call finds none.
  void Stop() {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    for (Mapped& m : buffers_) ::munmap(m.start, m.length);
    buffers_.clear();
    // A count of zero frees the driver's buffers. While they exist a driver may refuse a new
    // format as busy, so Apply calls Stop first.
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd_, VIDIOC_REQBUFS, &req);
  }

  bool Apply(const VideoFormat& want) {
    Stop();
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(want.size.width);
    fmt.fmt.pix.height = uint32_t(want.size.height);
    fmt.fmt.pix.pixelformat = want.pixel_format;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return false;
    // The driver may adjust the request. Another size is accepted and becomes format_, so 800 x
    // 600 asked may end as 640 x 480; another pixel format is refused.
    if (fmt.fmt.pix.pixelformat != want.pixel_format || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0)
      return false;
    format_ = VideoFormat{Size{int(fmt.fmt.pix.width), int(fmt.fmt.pix.height)}, want.pixel_format, ""};
    format_.name = Describe(format_);
    bytes_per_line_ = fmt.fmt.pix.bytesperline;

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return false;
      void* start = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (start == MAP_FAILED) return false;
      // Recorded before it is queued, so that Stop unmaps it if queueing fails. The position in
      // buffers_ equals the driver's buffer index, which Grab relies on.
      buffers_.push_back(Mapped{start, buf.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &buf) < 0) return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) return false;
    streaming_ = true;
    return true;
  }

  bool Convert(const uint8_t* data, size_t size, std::span<uint8_t> to) const {
    return ConvertToBitmap24(format_.pixel_format, format_.size, bytes_per_line_,
                             std::span<const uint8_t>(data, size), to);
  }

  int fd_;
  std::string name_;
  std::string version_;
  VideoFormat format_;
  uint32_t bytes_per_line_ = 0;
  std::vector<Mapped> buffers_;
  bool streaming_ = false;
  bool lost_ = false;
};

}  // namespace

bool ConvertToBitmap24(uint32_t f, Size size, uint32_t bytes_per_line, std::span<const uint8_t> frame,
                       std::span<uint8_t> to) {
  const int w = size.width, h = size.height;
  if (!Converted(f) || w <= 0 || h <= 0 || to.size() < BitmapImageSize24(size)) return false;
  const uint8_t* data = frame.data();
  const size_t in_pixel = f == V4L2_PIX_FMT_GREY ? 1 : (f == V4L2_PIX_FMT_RGB24 || f == V4L2_PIX_FMT_BGR24) ? 3 : 2;
  // A packed YUV row holds whole pairs: an odd width still ends with a pair of four bytes.
  const size_t row = in_pixel == 2 ? 4 * ((size_t(w) + 1) / 2) : in_pixel * size_t(w);
  // A line length of 0, or one shorter than the pixels need, counts as packed rows.
  const size_t line = std::max<size_t>(bytes_per_line, row);
  // The last row may lack its padding: 480 lines of 1280 bytes spaced 1300 apart need 1300 * 479 +
  // 1280 = 623980 bytes.
  if (frame.size() < line * size_t(h - 1) + row) return false;
  const size_t stride = BitmapStride24(w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = data + size_t(y) * line;
    // The top row of the frame goes last, as bitmap rows run bottom-up.
    uint8_t* out = to.data() + size_t(h - 1 - y) * stride;
    std::memset(out + 3 * size_t(w), 0, stride - 3 * size_t(w));
    switch (f) {
      case V4L2_PIX_FMT_BGR24:
        std::memcpy(out, in, 3 * size_t(w));
        break;
      case V4L2_PIX_FMT_RGB24:
        for (int x = 0; x < w; ++x) {
          out[3 * x] = in[3 * x + 2];
          out[3 * x + 1] = in[3 * x + 1];
          out[3 * x + 2] = in[3 * x];
        }
        break;
      case V4L2_PIX_FMT_GREY:
        for (int x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        break;
      default: {  // YUYV or UYVY: two pixels in four bytes
        const bool yuyv = f == V4L2_PIX_FMT_YUYV;
        for (int x = 0; x < w; ++x) {
          // Both pixels of a pair share its u and v. Pixel 5 lies in the pair at byte 8 and, being
          // odd, takes the second luma: byte 2 of the pair in YUYV, byte 3 in UYVY.
          const uint8_t* pair = in + 4 * size_t(x / 2);
          const int luma = yuyv ? pair[(x & 1) * 2] : pair[1 + (x & 1) * 2];
          const int u = yuyv ? pair[1] : pair[0];
          const int v = yuyv ? pair[3] : pair[2];
          YuvToBgr(luma, u, v, out + 3 * x);
        }
        break;
      }
    }
  }
  return true;
}

std::unique_ptr<VideoDevice> OpenV4l2Device(int index) {
  if (index < 0 || index >= kMaxVideoDrivers) return nullptr;
  const std::string path = "/dev/video" + std::to_string(index);
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  v4l2_capability cap{};
  if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
    ::close(fd);
    return nullptr;
  }
  // The general capabilities cover the whole physical device; the node's own, where the driver
  // gives them, tell whether this very node captures.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
    ::close(fd);
    return nullptr;
  }
  // From here the device owns the descriptor, so a failed Start closes it through the destructor.
  auto device = std::make_unique<V4l2Device>(fd);
  if (!device->Start(cap)) return nullptr;
  return device;
}

}  // namespace orvolt
