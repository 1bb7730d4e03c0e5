#include "imaging/color_tables.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void SelectColorTable(Program&, Host&) {}

}  // namespace orvolt
