// The UDP output socket: one datagram per processed ping to the output address.
#pragma once

namespace orvolt {

struct Program;
class Host;

void OpenOutputSocket(Program& program, Host& host);
void CloseOutputSocket(Program& program, Host& host);
void SendProfilePointDatagram(Program& program);
void SendBeamDatagram(Program& program);
void SendStatusDatagram(Program& program);

}  // namespace orvolt
