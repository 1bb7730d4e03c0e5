// The Diagnostics window: timing statistics and link counters.
#pragma once

namespace orvolt {

struct Program;
class Host;

void RefreshDiagnostics(Program& program, Host& host);

}  // namespace orvolt
