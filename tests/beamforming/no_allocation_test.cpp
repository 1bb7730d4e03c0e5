// Counts heap allocations across the whole binary, so that a test can show that a stretch of code
// allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "beamforming/beam_formation.h"
#include "beamforming/geometry.h"
#include "program.h"
#include "scene/scene.h"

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

TEST(ProcessPing, AllocatesNothingOncePrepared) {
  for (int mode : {0, 2, 3}) {
    auto p = MakeProgram();
    p->settings.processing_mode = mode;
    p->settings.gain_equalization = true;
    p->protocol.head_model_code = 0;
    p->protocol.head_range_m = 30;
    SelectHeadModel(*p);
    SetBeamformerThreads(*p, 4);
    scene::Scene sc;
    sc.seabed_depth_m = 18;
    scene::HeadSetup head;
    head.frequency_khz = p->head.frequency_khz;
    p->protocol.ping_buffer_size = scene::SimulatePingBuffer(sc, head, 0, p->protocol.ping_buffer);
    ASSERT_TRUE(DecodePing(*p));
    ProcessPing(*p);  // the first ping may settle the thread pool
    const long before = allocations.load();
    for (int ping = 1; ping < 4; ++ping) {
      ASSERT_TRUE(DecodePing(*p));
      ProcessPing(*p);
    }
    EXPECT_EQ(allocations.load() - before, 0) << "Beamwidth " << mode;
  }
}

}  // namespace
}  // namespace orvolt
