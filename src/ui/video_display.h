// Video frames stored with pings: the Video Playback window.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Shows the frame read with the current record, placing the window at its first frame.
void ShowPlaybackFrame(Program& program, Host& host);

}  // namespace orvolt
