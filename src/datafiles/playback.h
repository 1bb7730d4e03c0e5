// Playback of a sonar data file: opening, the per-record step, end of file and the Playback window.
#pragma once

namespace orvolt {

struct Program;
class Host;

void OpenForPlayback(Program& program, Host& host);
void ReopenCommandLineFile(Program& program, Host& host);
void ResetForNewFile(Program& program, Host& host);
void ClosePlayback(Program& program);
void PlaybackStep(Program& program, Host& host);
void UpdatePositionBar(Program& program, Host& host);

}  // namespace orvolt
