// External control over the output socket, and its indicator.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Takes one waiting datagram off the output socket into the control receive buffer. (The
// commands it carries are not acted on yet; taking it keeps the socket from signalling again.)
void ReceiveExternalControl(Program& program, Host& host);

// Counts a ping while the indicator is shown; clears it at the tenth.
void CountExternalControlPing(Program& program, Host& host);

}  // namespace orvolt
