// The operator's operations: each changes one setting the way the menus, the keys, the dials and
// external control all change it, moves its check mark and redraws what shows it. None writes
// the settings file (the command dispatch does, after every command) and none checks the run
// mode: callers that are "Head only" test that themselves. Values outside a setting's valid
// range are refused (false, nothing changed).
#pragma once

#include "beamforming/geometry.h"
#include "model/settings.h"

namespace orvolt {

struct Program;
class Host;
class MenuModel;

// Range stepping: +1 up, -1 down, with the half-range rule; then the range label (forced) and
// the Range dial's value.
void StepRange(Program& program, Host& host, int direction);
// Clears HalfRange and sets the range index (minimum..maximum); range label forced and the
// Range dial's value.
bool SetRangeIndex(Program& program, Host& host, int index, GeometryUpdate when = GeometryUpdate::Now);
// Gain in dB, 0..gain limit; the Gain dial's value.
bool SetGain(Program& program, Host& host, int db);
// Display gain in percent, 1..100; the Display gain dial's value.
bool SetDisplayGain(Program& program, Host& host, int percent);
// Persistence in seconds, 0..600, and persistence-on = (value != 0); the Persistence dial's
// value. Refused in Profile mode.
bool SetPersistence(Program& program, Host& host, int seconds);

void SetGainEqualization(Program& program, bool on);
// Sector size index 0..3; check mark; forced geometry update.
bool SetSectorSize(Program& program, Host& host, int index, GeometryUpdate when = GeometryUpdate::Now);
// Beamwidth 0..3; check mark.
bool SetProcessingMode(Program& program, int mode);
// Beams index 0..2 (2 whenever beam output mode is on); check mark; forced geometry update.
bool SetStepSize(Program& program, Host& host, int index, GeometryUpdate when = GeometryUpdate::Now);
// shots < 2: averaging off and no item checked; 2..10 (the menu gives 3, 5, 7, 9, 15, 25):
// averaging on with that many shots, the item 509 + shots checked when there is one. The menu
// also clears the shot average and the along-track history (clear_history).
bool SetAveraging(Program& program, int shots, bool clear_history);
// Moves the Mode check mark and stores the requested mode; in File mode switches at once, in
// Head mode the next ping applies it.
bool RequestDisplayMode(Program& program, Host& host, int mode);
// Sound velocity 1400..1600 m/s; forced geometry update.
bool SetSoundVelocity(Program& program, Host& host, float metres_per_second, GeometryUpdate when = GeometryUpdate::Now);
// Xdcr 0 Down, 1 Up; check marks; the display redrawn.
bool SetXdcr(Program& program, int xdcr);
// Profile tilt angle -30..30 degrees; forced geometry update.
bool SetProfileTiltAngle(Program& program, Host& host, int degrees, GeometryUpdate when = GeometryUpdate::Now);
// Units 0..2; check mark; range label forced; the window repainted.
bool SetUnits(Program& program, Host& host, int units);
// Output type 0 Q9P, 1 Q9B: DataOutputType 1 or 2, beam output mode, the forced Beams and
// Sector Size with their check marks and greys; forced geometry update.
bool SetOutputType(Program& program, Host& host, int type, GeometryUpdate when = GeometryUpdate::Now);
// After Beams, Sector Size, Sound Velocity, Profile Tilt Angle and Data Output: the geometry is
// rebuilt for the operator's frequency in Head mode, the played file's in File mode.
void ForceGeometryUpdate(Program& program, Host& host, GeometryUpdate when = GeometryUpdate::Now);

// The Beams and Sector Size items after BeamOutputMode changed: enabled when it is off, forced to
// 120 beams over 120 degrees and greyed when it is on; then the forced geometry update.
void ApplyBeamOutputMode(Program& program, Host& host, GeometryUpdate when = GeometryUpdate::Now);

// The Beams and Sector Size items, greyed while beam output mode fixes both.
void EnableBeamsAndSectorItems(MenuModel& menu, bool enabled);
// Checks item first + index of a group of count items and unchecks the others.
void CheckOneOf(MenuModel& menu, int first, int count, int index);
// Checks the Averaging item for that shot count and unchecks the others (none for a count
// without an item).
void CheckAveragingItem(MenuModel& menu, int shots);

}  // namespace orvolt
