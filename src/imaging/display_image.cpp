#include "imaging/display_image.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void ClearDisplay(Program&) {}
void RedrawDisplay(Program&) {}
void ShowDisplayImage(Program&, Host&) {}

}  // namespace orvolt
