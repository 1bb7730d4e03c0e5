// Per-ping display processing: beam rows to beam bytes, scan conversion, persistence, background removal and the signal level bars.
#pragma once

namespace orvolt {

struct Program;
class Host;

void PaintPing(Program& program);

}  // namespace orvolt
