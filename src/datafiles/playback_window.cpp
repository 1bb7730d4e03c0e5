/*
 * Draws the two bars and turns clicks on them into a playback delay or a jump in the file.
 * PlaybackWindowProc hit-tests a click and passes it to SliderClick or PositionClick, while
 * painting derives both marks from stored state: settings.playback_delay_x and playback.position
 * over playback.size. PositionClick realigns the file to a record start before anything reads on
 * from it. playback.mark_fraction remembers where the position mark was last drawn, so
 * UpdatePositionBar can erase it without a full repaint.
 */
#include "datafiles/playback_window.h"

#include <algorithm>
#include <cmath>

#include "beamforming/beam_formation.h"
#include "beamforming/profile_filter.h"
#include "datafiles/playback.h"
#include "imaging/display_image.h"
#include "model/window_ids.h"
#include "navigation/track_plotter.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr uint8_t kFace = 122;   // background and erasing pen
constexpr uint8_t kLabel = 125;  // label text
constexpr uint8_t kBlack = 125;
constexpr int kInset = 15;
constexpr int kSliderBar = 25;
constexpr int kPositionBar = 65;
constexpr int kSliderLabels = 7;
constexpr int kPositionLabels = 47;
constexpr Point kPlaybackWindowPlace{840, 17};

// The client rectangle's left, top and right.
struct Frame {
  int l = 0, t = 0, r = 0;
  int Left() const { return l + kInset; }
  int Right() const { return r - kInset; }
};

Frame FrameOf(Host& host) {
  const Size size = host.ClientSize(kPlaybackWindow);
  return Frame{0, 0, size.width};
}

void VerticalLine(DeviceContext& dc, int x, int top, int bottom) {
  dc.MoveTo(x, top);
  dc.LineTo(x, bottom);
}

// A bar line with its end ticks, at T + bar.
void DrawBar(DeviceContext& dc, const Frame& f, int bar) {
  dc.SetPen(Color::Index(kBlack));
  dc.MoveTo(f.Left(), f.t + bar);
  dc.LineTo(f.Right(), f.t + bar);
  VerticalLine(dc, f.Left(), f.t + bar - 4, f.t + bar + 5);
  VerticalLine(dc, f.Right(), f.t + bar - 4, f.t + bar + 5);
}

// The two-pixel mark at x over a bar at T + bar.
void DrawMark(DeviceContext& dc, const Frame& f, int bar, int x, uint8_t color) {
  dc.SetPen(Color::Index(color));
  VerticalLine(dc, x, f.t + bar - 5, f.t + bar + 6);
  VerticalLine(dc, x + 1, f.t + bar - 5, f.t + bar + 6);
}

void DrawCentredLabel(DeviceContext& dc, int centre, int y, const char* text) {
  dc.TextOut(centre - dc.TextExtent(text).width / 2, y, text);
}

// The stored x is clamped into the span a click can produce. std::clamp needs Left() <= Right() -
// 1, so the client area must be at least 31 pixels wide.
int SliderMarkX(const Program& program, const Frame& f) {
  return std::clamp(program.settings.playback_delay_x, f.Left(), f.Right() - 1);
}

// With a client width of 230 the bar is 200 pixels long, so a fraction of 0.25 puts the mark at 15
// + 50 = 65.
int PositionMarkX(const Frame& f, double fraction) {
  return f.Left() + int(std::trunc((f.r - f.l - 2 * kInset) * fraction));
}

// A size of 0 gives 0.0, which keeps a division by zero out of the conversion to a pixel.
double PositionFraction(const PlaybackState& playback) {
  return playback.size == 0 ? 0.0 : double(playback.position) / double(playback.size);
}

DeviceContext MakeContext(Program& program, Host& host) {
  DeviceContext dc(host.WindowSurface(kPlaybackWindow), program.display.drawing_palette.colors);
  dc.SelectFont(FontId::Interface);
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.SetBkColor(Color::Index(kFace));
  dc.SetTextColor(Color::Index(kLabel));
  return dc;
}

// The left end is slow, so the fraction is inverted. With a client width of 230 and x = 65 it is 1
// - 50/200 = 0.75, and PlaybackDelayFor(75) returns 900.
void SliderClick(Program& program, Host& host, const Frame& f, int x) {
  DeviceContext dc = MakeContext(program, host);
  const Rect area{f.Left(), f.t + kSliderBar - 5, f.Right(), f.t + kSliderBar + 6};
  dc.FillRect(area, Color::Index(kFace));
  DrawBar(dc, f, kSliderBar);
  DrawMark(dc, f, kSliderBar, x, kBlack);
  // One column wider than the filled area, because the right end tick, and the mark's second pixel
  // at the last clickable x, lie on Right() itself.
  host.Present(kPlaybackWindow, Rect{area.left, area.top, area.right + 1, area.bottom});

  const double fraction =
      std::clamp(1.0 - double(x - f.l - kInset) / double(f.r - f.l - 2 * kInset), 0.0, 1.0);
  program.settings.playback_delay = PlaybackDelayFor(int(std::trunc(100.0 * fraction)));
  program.settings.playback_delay_x = x;
}

void PositionClick(Program& program, Host& host, const Frame& f, int x) {
  PlaybackState& playback = program.playback;
  RestartTrack(program);
  // Whole percent of the bar: at a client width of 230, x = 65 gives 50 * 100 / 200 = 25, and a
  // file of 1,000,000 bytes is then searched from offset 250,000.
  const int p = std::min(100, (x - f.Left()) * 100 / (f.Right() - f.Left()));
  if (p <= 0 || p >= 100) return;

  uint64_t offset = uint64_t(std::trunc(double(playback.size) * p * 0.01));
  if (!playback.file.Seek(offset)) {
    offset = 0;
    playback.file.Seek(0);
  }
  // The percentage offset usually falls inside a record, while ReadPlaybackRecord expects to start
  // at a record or frame. The search moves forward, so the position is taken from Tell()
  // afterwards and not from offset.
  SeekRecordStart(playback.file, offset);
  playback.position = playback.file.Tell();

  UpdatePositionBar(program, host);
  RedrawDisplay(program);
  ClearShotAverage(program);
  ClearAlongTrack(program);
  // On hold the display would otherwise keep showing the old place.
  if (program.run.hold) {
    const Settings& s = program.settings;
    // The shot average was just cleared, so with averaging on several pings are played to fill it
    // again: an index of 5 plays five steps, an index of 0 still plays one.
    const int steps = s.averaging_on ? std::max(1, s.avg_filter_index) : 1;
    for (int i = 0; i < steps; ++i) PlaybackStep(program, host);
  }
}

}  // namespace

void PlacePlaybackWindow(Host& host) {
  const TextMetrics& m = GetFont(FontId::System).metrics();
  // Our system font is a pixel wider than the one the size was chosen for: keep the window
  // inside the main window's client area rather than cut its right side off.
  const int width =
      std::min(25 * m.average_width, host.ClientSize(kMainWindow).width - kPlaybackWindowPlace.x);
  const int height = 8 * m.height - 1;
  host.MoveWindow(kPlaybackWindow, Rect{kPlaybackWindowPlace.x, kPlaybackWindowPlace.y,
                                        kPlaybackWindowPlace.x + width, kPlaybackWindowPlace.y + height});
}

// The factor grows with each band of ten, so the delay jumps at band edges: 7 gives 3, 20 gives
// 20, 21 gives 42 and 100 gives 16 * 100 = 1600. Values outside 0 to 100 are clamped first.
int PlaybackDelayFor(int v) {
  v = std::clamp(v, 0, 100);
  if (v <= 10) return int(std::trunc(0.5 * v));
  const int band = (v - 1) / 10;  // 1 for 11..20 up to 9 for 91..100
  return (band == 1 ? 1 : 2 * (band - 1)) * v;
}

// Every candidate is checked at its far end too, since the bytes "Q91" can also occur by chance
// inside a record's data. A failed seek or read ends the search with false and leaves the file
// where that attempt stopped, not at offset.
bool SeekRecordStart(ByteSource& source, uint64_t offset) {
  uint64_t q = offset;
  uint8_t b[2];
  for (;;) {
    if (!source.Seek(q) || source.Read(b, 1) != 1) return false;
    if (b[0] != 'Q') {
      q += 1;
      continue;
    }
    if (source.Read(b, 2) != 2) return false;
    if (b[0] != '9' || b[1] != '1') {
      q += 3;
      continue;
    }
    // The data type is the second byte after the record head. It selects how far from the record
    // start the terminator must lie.
    if (!source.Seek(q + kRecordHeadSize + 1) || source.Read(b, 1) != 1) return false;
    const uint64_t terminator = (b[0] == kDataType56 || b[0] == kDataType5A) ? 16112 : 8112;
    if (!source.Seek(q + terminator) || source.Read(b, 1) != 1) return false;
    // The checks have moved the file past the head, so it is put back on the 'Q' for the caller to
    // read the record whole.
    if (b[0] == kPingTerminator) return source.Seek(q);
    q += 3;
  }
}

void PaintPlaybackWindow(Program& program, Host& host) {
  const Frame f = FrameOf(host);
  DeviceContext dc = MakeContext(program, host);
  const Size size = host.ClientSize(kPlaybackWindow);
  dc.FillRect(Rect{0, 0, size.width, size.height}, Color::Index(kFace));

  DrawCentredLabel(dc, f.Left(), f.t + kSliderLabels, "Slow");
  DrawCentredLabel(dc, f.Right(), f.t + kSliderLabels, "Fast");
  DrawBar(dc, f, kSliderBar);
  DrawMark(dc, f, kSliderBar, SliderMarkX(program, f), kBlack);

  DrawCentredLabel(dc, f.Left(), f.t + kPositionLabels, "0");
  DrawCentredLabel(dc, f.Right(), f.t + kPositionLabels, "100");
  DrawBar(dc, f, kPositionBar);
  // Stored before drawing, so that the next UpdatePositionBar erases the mark where this paint put
  // it.
  program.playback.mark_fraction = PositionFraction(program.playback);
  DrawMark(dc, f, kPositionBar, PositionMarkX(f, program.playback.mark_fraction), kBlack);
  host.Present(kPlaybackWindow, Rect{0, 0, size.width, size.height});
}

void UpdatePositionBar(Program& program, Host& host) {
  PlaybackState& playback = program.playback;
  const Frame f = FrameOf(host);
  DeviceContext dc = MakeContext(program, host);
  // Taken before mark_fraction is overwritten, as the old mark can be found only from the old
  // fraction.
  const int old_x = PositionMarkX(f, playback.mark_fraction);
  playback.mark_fraction = PositionFraction(playback);
  const int x = PositionMarkX(f, playback.mark_fraction);
  // The old mark goes first: the marks are two pixels wide, so after a move from 65 to 66 erasing
  // last would wipe a column of the new one. Erasing also cuts through the bar, which is why the
  // bar is drawn again.
  DrawMark(dc, f, kPositionBar, old_x, kFace);
  DrawBar(dc, f, kPositionBar);
  DrawMark(dc, f, kPositionBar, x, kBlack);
  DrawBar(dc, f, kPositionBar);
  const int left = std::min({old_x, x, f.Left()});
  // The right edge is exclusive, hence + 2 for the two-pixel marks and + 1 for the end tick.
  const int right = std::max({old_x + 2, x + 2, f.Right() + 1});
  host.Present(kPlaybackWindow, Rect{left, f.t + kPositionBar - 5, right, f.t + kPositionBar + 6});
}

void PlaybackWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint:
      PaintPlaybackWindow(program, host);
      break;
    case MessageType::Close:
      host.HideWindow(kPlaybackWindow);
      break;
    case MessageType::LeftDown: {
      const Frame f = FrameOf(host);
      const int x = message.point.x, y = message.point.y;
      // A hit also proves that Right() is greater than Left(), so the handlers can divide by the
      // bar's length.
      const bool across = x >= f.Left() && x < f.Right();
      // The slider takes y from 21 to 30 and the position bar from 61 to 70, so one click reaches
      // at most one of them. The slider works without an open file; the position bar needs one.
      if (across && y > f.t + kSliderBar - 5 && y < f.t + kSliderBar + 6) SliderClick(program, host, f, x);
      if (program.playback.open && across && y > f.t + kPositionBar - 5 && y < f.t + kPositionBar + 6)
        PositionClick(program, host, f, x);
      break;
    }
    default:
      break;
  }
}

}  // namespace orvolt
