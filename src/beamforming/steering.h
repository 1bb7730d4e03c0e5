// Steering tables and the geometry rebuild of the signal chain.
#pragma once

namespace orvolt {

struct Program;

// Rebuilds every table that depends on range, data type, frequency, head model, sector or beam count.
void RebuildGeometry(Program& program);

}  // namespace orvolt
