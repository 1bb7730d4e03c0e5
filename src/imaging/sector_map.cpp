#include "imaging/sector_map.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void BuildSectorMap(Program&, Host&) {}
void PaintSectorPing(Program&) {}
void ShowModeProgress(Program&, Host&, bool, int, int) {}

}  // namespace orvolt
