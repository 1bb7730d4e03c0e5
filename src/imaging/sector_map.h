// Sector scan conversion: the Sector (and Profile) pixel map and the per-ping painter.
#pragma once

namespace orvolt {

struct Program;
class Host;

void BuildSectorMap(Program& program, Host& host);
void PaintSectorPing(Program& program);
void ShowModeProgress(Program& program, Host& host, bool start, int step, int total);

}  // namespace orvolt
