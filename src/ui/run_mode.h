// The run-mode update: what changes between live data from the head and playback of a file.
#pragma once

namespace orvolt {

struct Program;
class Host;

// After RunMode changed, and once at start-up.
void UpdateRunMode(Program& program, Host& host);

}  // namespace orvolt
