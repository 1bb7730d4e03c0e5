// Thread priorities: the background readers give way to the GUI and the ping pipeline.
#pragma once

namespace orvolt {

// The calling thread to the lowest scheduling priority; a refusal leaves it as it was.
void LowerCurrentThreadPriority();

}  // namespace orvolt
