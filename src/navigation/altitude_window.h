// The Altitude window.
#pragma once

namespace orvolt {

struct Program;
class Host;

void UpdateAltitudeWindow(Program& program, Host& host);

}  // namespace orvolt
