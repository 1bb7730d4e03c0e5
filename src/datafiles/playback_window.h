// The Playback window: a speed slider that sets the pause after each playback step, and a
// position bar that shows where in the file playback is and jumps there on a click.
//
// Both controls run between x = L + 15 and R - 15 of the client area; the slider's bar lies at
// y = T + 25 and the position bar's at y = T + 65, each with end ticks and a two-pixel mark.
#pragma once

#include <cstdint>

#include "datafiles/sonar_file.h"
#include "platform/host.h"

namespace orvolt {

struct Program;

// The window's place: (840, 17), 25 average character widths (at most up to the main window's
// right edge) by 8 character heights less one of the main window's font.
void PlacePlaybackWindow(Host& host);

// Paint, left button (slider and position bar) and close.
void PlaybackWindowProc(Program& program, Host& host, const Message& message);
void PaintPlaybackWindow(Program& program, Host& host);

// PlaybackDelay in ms for slider value v (0 at the fast end .. 100 at the slow end).
int PlaybackDelayFor(int v);

// Searches forward from offset for the start of a record: 'Q' '9' '1' with the ping buffer's
// terminator 0xFC where its data type puts it. Leaves the file at the record start when found.
bool SeekRecordStart(ByteSource& source, uint64_t offset);

}  // namespace orvolt
