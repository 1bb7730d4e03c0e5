#include "navigation/altitude_window.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void UpdateAltitudeWindow(Program&, Host&) {}

}  // namespace orvolt
