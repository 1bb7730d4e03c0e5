// The Sidescan and Echo Sounder windows: their lines from each ping and their repaint.
#pragma once

namespace orvolt {

struct Program;
class Host;

void UpdateSidescanData(Program& program);
void UpdateEchoSounderData(Program& program);
void RepaintSidescan(Program& program, Host& host);
void RepaintEchoSounder(Program& program, Host& host);
// Blanks both images (a run-mode switch starts them afresh).
void ClearWaterfalls(Program& program);

}  // namespace orvolt
