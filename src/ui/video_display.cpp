#include "ui/video_display.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void ShowPlaybackFrame(Program&, Host&) {}

}  // namespace orvolt
