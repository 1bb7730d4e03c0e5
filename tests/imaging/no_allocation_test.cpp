// Counts heap allocations across the whole binary, so that a test can show that the per-ping
// display processing allocates nothing once its tables are built.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "imaging/paint_ping.h"
#include "imaging/sector_map.h"
#include "program.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair with each other: new takes from malloc, delete gives back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace orvolt {
namespace {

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
    const long before = allocations.load();
    for (int ping = 0; ping < 3; ++ping) PaintPing(*p);
    EXPECT_EQ(allocations.load() - before, 0) << "stage " << stage;
  }
}

}  // namespace
}  // namespace orvolt
