// Video frames stored with pings: the Video Playback window (File mode).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;
struct Message;

// The width and height of a frame as read (bitmap file header, information header, pixels),
// when its header is sound and its rows lie inside the bytes read; none otherwise.
std::optional<Size> RecordedFrameSize(std::span<const uint8_t> frame);

// Pipeline step for a record read with a frame, while video playback is enabled: shows and
// places the Video Playback window when it is not shown, then draws the frame.
void ShowPlaybackFrame(Program& program, Host& host);
// The current recorded frame, unscaled at the window's client origin; a frame whose header does
// not fit the bytes read is not drawn.
void DrawRecordedFrame(Program& program, Host& host);
// Its place at creation, near the main window's lower right corner; it stays hidden.
void PlaceVideoPlaybackWindow(Host& host);
void VideoPlaybackWindowProc(Program& program, Host& host, const Message& message);

}  // namespace orvolt
