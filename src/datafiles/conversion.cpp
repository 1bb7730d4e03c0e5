#include "datafiles/conversion.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void ConvertFiles(Program&, Host&) {}
void NextConversionFile(Program&, Host&) {}
void OpenConversionFile(Program&, Host&) {}
bool OpenProfilePointFile(Program&, Host&) { return false; }
bool OpenBeamOutputFile(Program&, Host&) { return false; }
void CloseProfilePointFile(Program&, Host&) {}
void CloseBeamOutputFile(Program&, Host&) {}
void ShowOutputStatus(Program&, Host&, int) {}

}  // namespace orvolt
