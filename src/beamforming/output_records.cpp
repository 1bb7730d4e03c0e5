#include "beamforming/output_records.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void WriteProfilePointRecord(Program&, Host&) {}
void WriteBeamRecord(Program&, Host&) {}

}  // namespace orvolt
