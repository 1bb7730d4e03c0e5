// The link to the head: the TCP exchange on its own thread.
#pragma once

namespace orvolt {

struct Program;
class Host;

bool LinkConnected(const Program& program);

}  // namespace orvolt
