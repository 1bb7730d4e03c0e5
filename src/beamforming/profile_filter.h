// The profile point filter chain that follows Bottom Following detection, the gap fill that
// Maximum Return also uses, the removed-point display and the along-track history.
#pragma once

namespace orvolt {

struct Program;

// The two methods fill gaps under different limits.
enum class FillForm { BottomFollowing, MaximumReturn };

void FillBetweenBeams(Program& program, FillForm form);
void FilterProfile(Program& program);
void ShowRemovedPoints(Program& program);
void ClearAlongTrack(Program& program);

}  // namespace orvolt
