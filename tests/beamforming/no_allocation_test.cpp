// Shows with the binary's allocation counter that the per-ping path allocates nothing once
// its tables are built.
#include <gtest/gtest.h>

#include "beamforming/beam_formation.h"
#include "beamforming/geometry.h"
#include "program.h"
#include "scene/scene.h"
#include "support/allocation_counter.h"

namespace orvolt {
namespace {

TEST(ProcessPing, AllocatesNothingOncePrepared) {
  for (int mode : {0, 2, 3}) {
    // A new program for each mode, so that no table or buffer left by the previous mode can hide
    // an allocation.
    auto p = MakeProgram();
    p->settings.processing_mode = mode;
    p->settings.gain_equalization = true;
    p->protocol.head_model_code = 0;
    p->protocol.head_range_m = 30;
    // Has to run before the scene is simulated, because the selected model sets the frequency that
    // the simulated head copies below.
    SelectHeadModel(*p);
    SetBeamformerThreads(*p, 4);
    scene::Scene sc;
    sc.seabed_depth_m = 18;
    scene::HeadSetup head;
    head.frequency_khz = p->head.frequency_khz;
    p->protocol.ping_buffer_size = scene::SimulatePingBuffer(sc, head, 0, p->protocol.ping_buffer);
    ASSERT_TRUE(DecodePing(*p));
    ProcessPing(*p);  // the first ping may settle the thread pool
    // Taken after the first ping, so building the tables and starting the threads do not count.
    // What runs in the loop does count, decoding included.
    const long before = test::AllocationCount();
    for (int ping = 1; ping < 4; ++ping) {
      // The same ping buffer is decoded again each time, so simulating a new one adds nothing to
      // the count.
      ASSERT_TRUE(DecodePing(*p));
      ProcessPing(*p);
    }
    EXPECT_EQ(test::AllocationCount() - before, 0) << "Beamwidth " << mode;
  }
}

TEST(ProcessPing, BottomFollowingWithEveryFilterAllocatesNothing) {
  auto p = MakeProgram();
  // The settings above the model selection switch on the point filter and its optional stages, so
  // their working storage is under test as well.
  p->settings.profile_point_filter = 2;
  p->profile_filter.g_pre_filter_sw = 1;
  p->profile_filter.g_along_track_avg_sw = 1;
  p->profile_filter.g_show_outliers_sw = 1;
  p->protocol.head_model_code = 0;
  p->protocol.head_range_m = 30;
  SelectHeadModel(*p);
  scene::Scene sc;
  sc.seabed_depth_m = 18;
  scene::HeadSetup head;
  head.frequency_khz = p->head.frequency_khz;
  p->protocol.ping_buffer_size = scene::SimulatePingBuffer(sc, head, 0, p->protocol.ping_buffer);
  ASSERT_TRUE(DecodePing(*p));
  ProcessPing(*p);
  const long before = test::AllocationCount();
  for (int ping = 1; ping < 4; ++ping) {
    ASSERT_TRUE(DecodePing(*p));
    ProcessPing(*p);
  }
  EXPECT_EQ(test::AllocationCount() - before, 0);
  int points = 0;
  // A range of 0 means no point. Without this count the test could pass on an empty profile, where
  // the filters have nothing to do.
  for (int b = 0; b < p->geometry.beam_count; ++b) points += p->signal.points.range[size_t(b)] > 0 ? 1 : 0;
  EXPECT_GT(points, 100) << "the chain ran on a real bottom";
}

}  // namespace
}  // namespace orvolt
