// Navigation time-out: clears the position, speed and course readouts when fixes stop.
#pragma once

namespace orvolt {

struct Program;
class Host;

void NavigationTimeoutStep(Program& program, Host& host);

}  // namespace orvolt
