/*
 * Turns the Beams and Sector Size settings, the head model and the frequency into beam count,
 * sector angle and element pitch, and decides when what depends on them is rebuilt. Forced,
 * deferred and head-model changes all end in UpdateGeometry, which compares the stored frequency
 * and range offset before doing any work. Setting the stored frequency to -1 makes that comparison
 * fail, so a rebuild follows.
 */
#include "beamforming/geometry.h"

#include <algorithm>
#include <cmath>

#include "beamforming/steering.h"
#include "imaging/profile_display.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "program.h"

namespace orvolt {

int BaseBeamCount(int step_size) {
  switch (step_size) {
    case 0:
      return 480;
    case 1:
      return 240;
    case 2:
      return 120;
    default:
      return 60;
  }
}

GeometryChange SetUpGeometry(Program& program) {
  BeamGeometry& g = program.geometry;
  const bool file_mode = program.settings.run_mode == RunMode::File;
  const int f = file_mode ? program.file.frequency_khz : program.head.frequency_khz;
  ApplyRange(program);
  g.range_index = program.head.range_index;

  const int base = std::min(BaseBeamCount(program.settings.step_size), kMaxBeams);
  g.element_count = kElementCount;

  const HeadModel& model = HeadModelOf(program.head_model.head_model);
  g.carrier_frequency_hz = float(f) * 1000.0f;
  g.model4_correction = Model4PitchCorrection(program.protocol.head_variant, program.protocol.head_range_m);
  g.element_pitch_m = ElementPitch(model, program.protocol.head_variant, program.protocol.head_range_m);
  g.sector_from_grating = model.sector_from_grating;

  if (g.sector_from_grating) {
    const float s = std::min(
        0.5f * program.settings.sound_velocity / (g.carrier_frequency_hz * g.element_pitch_m), 0.866025f);
    // Twice the arcsine gives the full sector from its half angle. The cap of 0.866025, the sine
    // of 60 degrees, limits the sector to 120 degrees and keeps the argument within asin's domain.
    g.sector_angle_deg = float(std::asin(double(s)) * 2.0 * 180.0 * 0.31830988614222802726);
  } else {
    static constexpr float kSectors[4] = {30.0f, 60.0f, 90.0f, 120.0f};
    g.sector_angle_deg = kSectors[std::clamp(program.settings.sector_size, 0, 3)];
  }

  // The base count belongs to a 120 degree sector and shrinks in proportion, rounded to nearest:
  // 480 beams at 90 degrees become 360.
  g.beam_count = int(std::trunc(float(base) * (g.sector_angle_deg * (1.0f / 120.0f)) + 0.5f));
  g.beam_count = std::clamp(g.beam_count, 1, kMaxBeams);
  ComputeApexShift(program);
  g.last_frequency_khz = f;
  return GeometryChange{false, g.sector_from_grating};
}

GeometryChange UpdateGeometry(Program& program, int frequency_khz) {
  BeamGeometry& g = program.geometry;
  // The argument only decides whether to rebuild; SetUpGeometry reads the frequency again from the
  // file or head state, so a caller must store a new one there first.
  if (frequency_khz == g.last_frequency_khz && program.head.range_offset == g.last_range_offset)
    return GeometryChange{false, g.sector_from_grating};
  g.last_range_offset = program.head.range_offset;
  GeometryChange change = SetUpGeometry(program);
  program.beam_bytes = {};
  RebuildGeometry(program);
  change.rebuilt = true;
  return change;
}

GeometryChange ForceGeometryUpdate(Program& program, int frequency_khz, GeometryUpdate when) {
  program.geometry.last_frequency_khz = -1;
  if (when == GeometryUpdate::BeforeNextPing && program.settings.run_mode == RunMode::Head) {
    program.geometry.update_pending = true;
    // The -1 stays in place, so an UpdateGeometry call before the next ping rebuilds early and the
    // pending one then finds nothing changed.
    return GeometryChange{false, program.geometry.sector_from_grating};
  }
  return UpdateGeometry(program, frequency_khz);
}

GeometryChange ApplyPendingGeometryUpdate(Program& program) {
  BeamGeometry& g = program.geometry;
  if (!g.update_pending) return GeometryChange{false, g.sector_from_grating};
  g.update_pending = false;
  return UpdateGeometry(program, program.head.frequency_khz);
}

GeometryChange SelectHeadModel(Program& program) {
  HeadModelState& m = program.head_model;
  const int code = program.protocol.head_model_code;
  if (code == m.last_applied_code) return GeometryChange{false, program.geometry.sector_from_grating};
  m.last_applied_code = code;
  const HeadModel& choice = HeadModelForCode(code);
  m.head_model = choice.model;
  m.model_frequency_khz = choice.frequency_khz;
  program.head.model_coefficient = choice.model_coefficient;
  const bool file_mode = program.settings.run_mode == RunMode::File;
  // In File mode the recording's own frequency stays in force, and only the model's other values
  // are taken over.
  if (!file_mode) {
    program.head.frequency_khz = choice.frequency_khz;
    m.default_frequency_khz = choice.frequency_khz;
  }
  // Pitch and sector rule can differ between models at equal frequency, so the rebuild is forced.
  program.geometry.last_frequency_khz = -1;
  return UpdateGeometry(program, file_mode ? program.file.frequency_khz : choice.frequency_khz);
}

}  // namespace orvolt
