// Run-mode and display-mode switching: building the tables of the current display mode and
// setting the mode-dependent menus, and what a geometry update leaves to its caller.
//
// Two sides: the GUI thread's (SwitchDisplayMode, ApplyGeometryChange, DrawRangeLabel) shows the
// progress box and opens or closes windows through the desktop; the link thread's
// (RebuildModeTables, FollowGeometryChange) takes no desktop at all, builds quietly and leaves
// the window part to the GUI thread through kModeWindowsTimer.
#pragma once

#include "beamforming/geometry.h"

namespace orvolt {

struct Program;
class Host;
class MenuModel;
struct Settings;

// Posted to the main window by the link thread after it switched the display mode or rebuilt
// the tables: the GUI thread then shows or closes the mode's windows (SetModeMenus).
inline constexpr int kModeWindowsTimer = 0x4D57;

// Builds the tables of the current display mode with DisplayBusy set, showing progress on the
// desktop, repaints the main window, then sets the mode's menus and windows. GUI thread only.
void SwitchDisplayMode(Program& program, Host& desktop);

// The same build without progress, and the mode's menu items without their windows: for the link
// thread, which then invalidates the main window and posts kModeWindowsTimer.
void RebuildModeTables(Program& program);

// The items that apply to one display mode only: Remove Background in Sector mode, the profile
// setup items in Profile mode. Entering Profile mode brings the Altitude window back as it was
// when Profile mode was left; leaving it closes the window and keeps its shown-flag aside. With
// windows null (the link thread's quiet build) only the items change; a later call with the
// desktop shows or closes the window.
void SetModeMenus(Program& program, Host* windows);

// The Sector Size items after a geometry update: greyed while the sector follows the grating
// limit, enabled again unless beam output mode holds them.
void SetSectorItems(MenuModel& menu, const Settings& settings, const GeometryChange& change);

// A geometry update's consequences on the GUI thread: the Sector Size items, and after a rebuild
// the display mode switch with its progress box.
void ApplyGeometryChange(Program& program, Host& desktop, const GeometryChange& change);
// The same on the link thread: true when the tables were rebuilt, so that the caller
// invalidates the main window and posts kModeWindowsTimer.
bool FollowGeometryChange(Program& program, const GeometryChange& change);

// The range label and, when the range index changed, what the new
// range means for the picture: the display redrawn, the shot average cleared and in Head mode (or
// when forced) the geometry rebuilt with its mode tables, now or before the next ping. GUI thread
// only.
void DrawRangeLabel(Program& program, Host& host, bool force, GeometryUpdate when = GeometryUpdate::Now);

}  // namespace orvolt
