// The program's eight windows as the desktop creates them: class, title, kind, owner, frame,
// background and cursor, the main window first. Start-up creates them in this order, all hidden.
#pragma once

#include <vector>

#include "model/window_ids.h"
#include "platform/host.h"

namespace orvolt {

// The definition names its parent but not the window itself, so the id travels beside it and both
// go to Host::CreateWindow.
struct WindowTableEntry {
  WindowId id;
  WindowDefinition definition;
};

// Builds a fresh list on each call, so a caller may change its copy. The main window has to stay
// first: the seven entries after it name kMainWindow as their parent. kVideoCaptureWindow has no
// entry here.
inline std::vector<WindowTableEntry> WindowTable() {
  constexpr Rgb kBlack{0, 0, 0};
  constexpr Rgb kGrey{143, 143, 143};  // the panel face grey of the drawing palette
  // One name serves as both class name and title, so changing the string in an entry changes both.
  auto make = [](const char* name, WindowKind kind, WindowId parent, Rect frame, Rgb background,
                 CursorShape cursor) {
    WindowDefinition definition;
    definition.class_name = name;
    definition.title = name;
    definition.kind = kind;
    definition.parent = parent;
    definition.frame = frame;
    definition.background = background;
    definition.cursor = cursor;
    return definition;
  };
  // Takes a position and a size and gives edges: at(2, 55, 170, 170) becomes left 2, top 55, right
  // 172, bottom 225.
  auto at = [](int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; };
  WindowDefinition main =
      make("Orvolt", WindowKind::Main, kNoWindow, at(0, 0, 1024, 768), kBlack, CursorShape::Arrow);
  // Replaces the title that make() copied from the name; the class name stays "Orvolt".
  main.title = "Orvolt Multibeam Sonar";
  main.default_position = true;
  return {
      {kMainWindow, main},
      {kDiagnosticsWindow,
       make("Diagnostics", WindowKind::Child, kMainWindow, at(2, 55, 170, 170), kGrey, CursorShape::Arrow)},
      {kPlaybackWindow,
       make("Playback", WindowKind::Child, kMainWindow, at(840, 2, 170, 170), kGrey, CursorShape::Arrow)},
      {kVideoPlaybackWindow, make("Video Playback", WindowKind::OwnedPopup, kMainWindow, at(0, 0, 320, 240),
                                  kBlack, CursorShape::Arrow)},
      {kTrackPlotterWindow, make("Track Plotter", WindowKind::OwnedOverlapped, kMainWindow,
                                 at(754, 390, 260, 200), kBlack, CursorShape::Arrow)},
      {kAltitudeWindow,
       make("Altitude", WindowKind::Child, kMainWindow, at(10, 62, 170, 170), kGrey, CursorShape::Arrow)},
      {kSidescanWindow, make("Sidescan", WindowKind::OwnedOverlapped, kMainWindow, at(10, 558, 360, 200),
                             kBlack, CursorShape::Arrow)},
      {kEchoSounderWindow, make("Echo Sounder", WindowKind::OwnedOverlapped, kMainWindow,
                                at(900, 600, 300, 200), kBlack, CursorShape::Arrow)},
  };
}

}  // namespace orvolt
