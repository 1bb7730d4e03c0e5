#include "navigation/navigation_readouts.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void NavigationTimeoutStep(Program&, Host&) {}

}  // namespace orvolt
