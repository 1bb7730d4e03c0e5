/*
 * Checks the chain from head and display settings to beam count, element pitch and steering
 * delays, and separately the demodulator and the log compression on synthetic rows. The geometry
 * tests change fields of a fresh program, run the set-up or selection call and read the results
 * back from the shared Program. Steering is held as a stored delay table, so a changed setting
 * shows there only after a rebuild.
 */
#include "beamforming/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "beamforming/demodulation.h"
#include "beamforming/steering.h"
#include "program.h"
#include "ui/mode_switch.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

TEST(SetUpGeometry, BeamCountFollowsBeamsAndSector) {
  // The expected counts are the sector divided by a beam step of 0.25, 0.5 or 1 degree: step 1
  // with sector 2 is 90 / 0.5 = 180 beams.
  const int expected[3][4] = {{120, 240, 360, 480}, {60, 120, 180, 240}, {30, 60, 90, 120}};
  for (int step = 0; step < 3; ++step)
    for (int sector = 0; sector < 4; ++sector) {
      auto p = MakeProgram();
      p->settings.step_size = step;
      p->settings.sector_size = sector;
      EXPECT_FALSE(SetUpGeometry(*p).sector_fixed);
      EXPECT_EQ(p->geometry.beam_count, expected[step][sector]) << "Beams " << step << ", sector " << sector;
      EXPECT_EQ(p->geometry.sector_angle_deg, 30.0f * float(sector + 1));
    }
}

TEST(SelectHeadModel, Model6TakesTheGratingLimitSector) {
  auto p = MakeProgram();
  p->protocol.head_model_code = 2;
  const GeometryChange model6 = SelectHeadModel(*p);
  EXPECT_TRUE(model6.rebuilt);
  EXPECT_TRUE(model6.sector_fixed);
  SetSectorItems(p->menu, p->settings, model6);
  EXPECT_EQ(p->head_model.head_model, 6);
  EXPECT_EQ(p->head.frequency_khz, 675);
  EXPECT_EQ(p->head.model_coefficient, 20);
  EXPECT_EQ(p->geometry.element_pitch_m, 0.003175f);
  EXPECT_TRUE(p->geometry.sector_from_grating);
  // The sine limit is 750 / (675000 x 0.003175) = 0.35, a half-sector of 20.485 degrees. Doubled
  // that is 40.97, and at 0.25 degrees per beam 163.9, hence 164 beams.
  EXPECT_NEAR(p->geometry.sector_angle_deg, 40.97, 0.01);
  EXPECT_EQ(p->geometry.beam_count, 164);
  for (int id = kSectorMenuFirst; id < kSectorMenuFirst + kSectorMenuCount; ++id)
    EXPECT_TRUE(p->menu.IsGreyed(id)) << id;
  // The half-sector of the steering follows the same limit.
  EXPECT_NEAR(double(p->signal.steering.theta_h), std::asin(750.0 / (675000.0 * 0.003175)), 1e-6);

  // The same code again changes nothing; code 1 selects model 5, whose sector follows the setting.
  p->geometry.beam_count = 7;
  EXPECT_FALSE(SelectHeadModel(*p).rebuilt);
  // 7 is a marker that a recomputed beam count would overwrite, so its survival shows that the
  // early return left the geometry alone.
  EXPECT_EQ(p->geometry.beam_count, 7);
  p->protocol.head_model_code = 1;
  const GeometryChange model5 = SelectHeadModel(*p);
  EXPECT_FALSE(model5.sector_fixed);
  SetSectorItems(p->menu, p->settings, model5);
  EXPECT_EQ(p->head_model.head_model, 5);
  EXPECT_EQ(p->head.frequency_khz, 120);
  EXPECT_EQ(p->geometry.beam_count, 480);
  EXPECT_FALSE(p->menu.IsGreyed(kSectorMenuFirst));
}

TEST(SetUpGeometry, Model4PitchIsCorrectedByVariantAndRange) {
  struct Case {
    int variant, range_m;
    float pitch;
  };
  // In these cases 5 and 20 m get a factor chosen by the variant, while 40 and 60 m keep the plain
  // pitch. The comparison is exact, so the product must be formed in single precision.
  for (const Case c :
       {Case{2, 5, 0.0028702f * 1.0626f}, Case{2, 60, 0.0028702f}, Case{4, 5, 0.0028702f * 1.03f},
        Case{0, 20, 0.0028702f * 1.03f}, Case{4, 40, 0.0028702f}}) {
    auto p = MakeProgram();
    p->protocol.head_variant = c.variant;
    p->protocol.head_range_m = c.range_m;
    SetUpGeometry(*p);
    EXPECT_EQ(p->geometry.element_pitch_m, c.pitch) << "variant " << c.variant << " at " << c.range_m << " m";
  }
}

// sin of the steering angle of beam i, recovered from the delay of element 15.
double SteeringAngleDeg(const Program& p, int beam) {
  // A delay is (element - 7.5) x sine x pitch / velocity, so dividing element 15's by 7.5 x kd
  // leaves the sine. Pitch and velocity must still be those the table was built with.
  const double kd = double(p.geometry.element_pitch_m) / double(p.settings.sound_velocity);
  return std::asin(double(p.signal.steering.table.tau[size_t(beam)][15]) / (7.5 * kd)) * 180.0 / M_PI;
}

TEST(BuildSteering, BeamsAreCentredInEqualSlicesAndTiltOnlyInProfile) {
  auto p = MakeProgram();
  SetUpGeometry(*p);
  RebuildGeometry(*p);
  ASSERT_EQ(p->geometry.beam_count, 480);
  // Slices are 120 / 480 = 0.25 degrees wide and a beam points at the middle of its slice: -60 +
  // 0.125 = -59.875 for beam 0.
  EXPECT_NEAR(SteeringAngleDeg(*p, 0), -59.875, 1e-3);
  EXPECT_NEAR(SteeringAngleDeg(*p, 479), 59.875, 1e-3);
  EXPECT_NEAR(SteeringAngleDeg(*p, 1) - SteeringAngleDeg(*p, 0), 0.25, 1e-3);
  EXPECT_EQ(p->signal.steering.centre_beam, 240);
  // Elements 7 and 8 lie at -0.5 and +0.5 pitch from the array's centre, so their delays are exact
  // opposites.
  EXPECT_EQ(p->signal.steering.table.tau[100][7], -p->signal.steering.table.tau[100][8]);

  p->file.profile_tilt_deg = 10.0f;
  p->settings.tilt_steering = true;
  p->settings.display_mode = DisplayMode::Sector;
  BuildSteering(*p);
  EXPECT_NEAR(SteeringAngleDeg(*p, 240), 0.125, 1e-3) << "no tilt outside Profile mode";
  p->settings.display_mode = DisplayMode::Profile;
  BuildSteering(*p);
  EXPECT_NEAR(SteeringAngleDeg(*p, 240), 10.125, 1e-3);
  p->settings.tilt_steering = false;
  BuildSteering(*p);
  EXPECT_NEAR(SteeringAngleDeg(*p, 240), 0.125, 1e-3) << "nor without tilt steering";
}

TEST(Demodulator, DcAndZeroRowsGiveNothing) {
  float dc[600], zeros[600] = {};
  for (float& x : dc) x = 42.0f;
  float i[600], q[600];
  DemodulateRow(dc, 500, i, q);
  // Only outputs 8 to 495 are held to the tolerance; the ends of the row are not checked.
  for (int j = 8; j < 496; ++j) {
    ASSERT_NEAR(i[j], 0.0f, 0.05f) << j;  // the damping leaves a trace of r^8
    ASSERT_NEAR(q[j], 0.0f, 0.05f) << j;
  }
  DemodulateRow(zeros, 500, i, q);
  for (int j = 0; j < 500; ++j) ASSERT_TRUE(i[j] == 0.0f && q[j] == 0.0f) << j;
  EXPECT_EQ(LogCompress(0.0f), 0.0f);
  // The compression is log10(1 + |y|) with the sign of y: 9 gives log10(10) = 1 and -99 gives -2.
  EXPECT_EQ(LogCompress(9.0f), 1.0f);
  EXPECT_EQ(LogCompress(-99.0f), -2.0f);

  // A tone in the pass band comes through with a steady magnitude.
  float tone[600];
  // The tone has a period of four samples: 20, 0, -20, 0.
  for (int n = 0; n < 600; ++n) tone[n] = float(20.0 * std::cos(M_PI / 2 * n));
  DemodulateRow(tone, 500, i, q);
  // The magnitude does not depend on the tone's phase at sample 200; 80 is four times the
  // amplitude of 20.
  EXPECT_NEAR(std::hypot(i[200], q[200]), 80.0, 1.0);
}

}  // namespace
}  // namespace orvolt
