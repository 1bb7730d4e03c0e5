#include "acquisition/ping_pipeline.h"

#include "program.h"

namespace orvolt {

void PingPipeline(Program&, Host&) {}

void BusyDelay(int) {}

}  // namespace orvolt
