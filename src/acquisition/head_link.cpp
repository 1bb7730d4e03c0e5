#include "acquisition/head_link.h"

#include "program.h"

namespace orvolt {

// Not built yet.
bool LinkConnected(const Program&) { return false; }

}  // namespace orvolt
