// Save Screen: the main window as the person sees it, frame, title and menu bar included, as an
// 8-bit palette bitmap of 1024 x 768 through the drawing palette, or as an indexed PNG when the
// chosen name ends in .png.
//
// The desktop's own frame cannot be read back, so the window is rendered off-screen: the frame,
// the caption with the current title and the menu bar drawn from the menu model, the client area
// from the main window's surface and the shown child windows on top of it. Each pixel is then
// mapped to the nearest palette entry, as reading a true-colour screen back would.
#pragma once

#include <string_view>

#include "platform/bitmap_file.h"
#include "platform/surface.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr int kScreenSaveWidth = 1024;
inline constexpr int kScreenSaveHeight = 768;
inline constexpr uint32_t kScreenSaveColorsUsed = 236;
inline constexpr std::string_view kSaveScreenTitle = "Save Screen As";
inline constexpr std::string_view kSaveScreenExtensionMessage = "File extension must be .BMP";

// The main window's outer frame, rendered into a 1024 x 768 buffer whose origin is the window's
// outer top-left; what lies beyond a smaller window stays black, a larger one is cut.
Surface RenderMainWindow(Program& program, Host& host);

// The rendered window as palette indices with the drawing palette's entries and flags.
IndexedPicture ScreenPicture(const Program& program, const Surface& window);

// Command 207: returns 1 when a file was written, else 0.
int SaveScreen(Program& program, Host& host);

}  // namespace orvolt
