#include "datafiles/playback.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void OpenForPlayback(Program&, Host&) {}
void ReopenCommandLineFile(Program&, Host&) {}
void ResetForNewFile(Program&, Host&) {}
void ClosePlayback(Program&) {}
void PlaybackStep(Program&, Host&) {}
void UpdatePositionBar(Program&, Host&) {}

}  // namespace orvolt
