#include "ui/external_control.h"

#include <algorithm>

#include "program.h"

namespace orvolt {

void ReceiveExternalControl(Program& program, Host&) {
  ControlReceiveBuffer& receive = program.network_output.receive;
  const long n = program.network_output.socket.ReceiveFrom(receive.bytes, nullptr);
  if (n >= 0) receive.last_length = int(std::min<long>(n, kControlBufferSize));
}

// The indicator is not built yet.
void CountExternalControlPing(Program&, Host&) {}

}  // namespace orvolt
