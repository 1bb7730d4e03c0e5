// The navigation readouts of the control panel (position, speed, course) and the navigation
// time-out of played records without navigation data.
#pragma once

namespace orvolt {

struct Program;
class Host;

// A played record without navigation data: the no-data count is at its limit, so this tick
// turns the readouts to "n/a" and the speed to 0.
void NavigationTimeoutStep(Program& program, Host& host);

}  // namespace orvolt
