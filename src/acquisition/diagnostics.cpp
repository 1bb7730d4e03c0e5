#include "acquisition/diagnostics.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void RefreshDiagnostics(Program&, Host&) {}

}  // namespace orvolt
