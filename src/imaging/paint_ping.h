// Per-ping display processing: beam rows to beam bytes by data type, HalfRange, scan conversion
// and the optional stages after it in their fixed order (persistence, profile points, profile
// waterfall, background removal, signal level bars), with the background removal commands.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;
class Host;
struct BeamBytes;
struct BeamImage;

// Beam row i of N goes to slot N - i; 0x55 and 0x5A take trunc of each value, 0x56 the larger of
// each sample pair.
void FillBeamBytes(const BeamImage& beams, int beam_count, uint8_t data_type, BeamBytes& bytes);
// Stretches the first half of every slot over the whole slot.
void ApplyHalfRange(BeamBytes& bytes);

// DecayStep for the next persistence pass and the next background subtraction pass; both keep
// the previous value when the ping interval gives no rate.
float PersistenceDecayStep(int interval_ms, int persistence_s, float previous);
float BackgroundDecayStep(int interval_ms, int persistence_s, float previous);

// The whole per-ping display processing of Sector, Linear, Perspective and Profile modes.
void PaintPing(Program& program);
// What PaintPing leaves for the output records, the beam bytes (with beam output on) and the
// profile points' geometry, without painting: for a run whose display nobody sees.
void PreparePingUnpainted(Program& program);

void ApplyPersistence(Program& program);
void SubtractBackground(Program& program);
void DrawSignalLevel(Program& program);

// Remove Background on or off: the display is cleared (on) or redrawn (off) and repainted, and
// the reference and working images start empty.
void SetRemoveBackground(Program& program, Host& host, bool on);
// "Build Reference": collect the reference from the next pings, starting from nothing.
void BuildBackgroundReference(Program& program);
// "Store Reference": keep the reference as built and subtract it from the next ping on.
void StoreBackgroundReference(Program& program);
// "Clear Image": forget the background-free picture but keep the reference.
void ClearBackgroundImage(Program& program);

}  // namespace orvolt
