// Shows with the binary's allocation counter that the per-ping path allocates nothing once
// its tables are built.
#include <gtest/gtest.h>

#include "imaging/paint_ping.h"
#include "imaging/profile_display.h"
#include "imaging/sector_map.h"
#include "program.h"
#include "support/allocation_counter.h"

namespace orvolt {
namespace {

// The three stages run on one program and their order matters: persistence first, then building a
// background reference, then subtracting the reference that the pings of the second stage built.
TEST(PaintPing, AllocatesNothingOnceTheTablesAreBuilt) {
  auto p = MakeProgram();
  p->settings.display_mode = DisplayMode::Sector;
  p->settings.profile_point_detection = false;
  p->settings.signal_level_on = true;
  p->settings.half_range = true;
  p->timing.ping_interval_ms = 100;
  FillInterpolationWeights(p->display);
  BuildSectorTables(*p, SectorGeometry{}, nullptr);
  for (auto& row : p->signal.beam_image.row) row.fill(90.0f);

  for (int stage = 0; stage < 3; ++stage) {
    p->settings.persistence = 3;
    p->settings.persistence_on = stage == 0;
    p->display.remove_background = stage > 0;
    if (stage == 1) BuildBackgroundReference(*p);
    if (stage == 2) StoreBackgroundReference(*p);
    // Read after the stage has been switched, so that only the pings are counted. The very first
    // ping counts too, which means no buffer may be created lazily on first use.
    const long before = test::AllocationCount();
    for (int ping = 0; ping < 3; ++ping) PaintPing(*p);
    EXPECT_EQ(test::AllocationCount() - before, 0) << "stage " << stage;
  }
}

TEST(PaintPing, ProfileModeWithPointsAndTheWaterfallAllocatesNothing) {
  auto p = MakeProgram();
  p->settings.display_mode = DisplayMode::Profile;
  p->settings.profile_point_detection = true;
  p->settings.profile_waterfall = true;
  p->settings.profile_display_type = 1;
  p->modes.profile = true;
  FillInterpolationWeights(p->display);
  ComputeApexShift(*p);
  // Built for the program's current geometry, after the apex shift is computed and before the
  // counter is read, so the cost of the tables stays out of the result.
  BuildSectorTables(*p, CurrentSectorGeometry(*p), nullptr);
  for (auto& row : p->signal.beam_image.row) row.fill(90.0f);
  // Gives each of the 480 beams a point, so that the pings have points to handle.
  for (int b = 0; b < 480; ++b) p->signal.points.range[size_t(b)] = 200;
  const long before = test::AllocationCount();
  for (int ping = 0; ping < 3; ++ping) PaintPing(*p);
  EXPECT_EQ(test::AllocationCount() - before, 0);
}

}  // namespace
}  // namespace orvolt
