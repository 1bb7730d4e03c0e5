#include "beamforming/network_output.h"

#include "program.h"

namespace orvolt {

// Not built yet.
void OpenOutputSocket(Program&, Host&) {}
void CloseOutputSocket(Program&, Host&) {}
void SendProfilePointDatagram(Program&) {}
void SendBeamDatagram(Program&) {}
void SendStatusDatagram(Program&) {}

}  // namespace orvolt
