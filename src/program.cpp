#include "program.h"

namespace orvolt {

std::unique_ptr<Program> MakeProgram() { return std::make_unique<Program>(); }

}  // namespace orvolt
