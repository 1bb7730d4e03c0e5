// The orvolt executable. For now it opens the main window with the whole menu bar and a test
// pattern; Exit and the close box end it, and the auxiliary-window items of the Options and
// Profile Setup menus show and hide those windows.
#include <QtWidgets/QApplication>
#include <clocale>
#include <map>

#include "qt_host.h"
#include "test_pattern.h"
#include "ui/menu_model.h"
#include "ui/window_table.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the locale from the environment; numbers are read and written in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  using namespace orvolt;
  MenuModel menu;  // before the host, which follows it to the end
  QtHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  host.SetMenu(kMainWindow, menu);
  const Palette palette = TestPatternPalette();
  const std::map<int, WindowId> toggles = {{590, kAltitudeWindow},
                                           {600, kDiagnosticsWindow},
                                           {620, kTrackPlotterWindow},
                                           {621, kSidescanWindow},
                                           {622, kEchoSounderWindow}};
  host.ShowWindow(kMainWindow);
  host.Invalidate(kMainWindow, Rect{});
  for (;;) {
    const Message m = host.WaitMessage();
    switch (m.type) {
      case MessageType::Quit:
        return m.param;
      case MessageType::Paint: {
        Surface& surface = host.WindowSurface(m.window);
        if (m.window == kMainWindow) {
          DrawTestPattern(surface, palette);
        } else {
          surface.Fill(Rgb{143, 143, 143});
        }
        host.Present(m.window, surface.Bounds());
        break;
      }
      case MessageType::Command:
        if (m.param == 18) host.PostQuit(0);
        if (auto it = toggles.find(m.param); it != toggles.end()) {
          const bool show = !host.IsWindowVisible(it->second);
          show ? host.ShowWindow(it->second) : host.HideWindow(it->second);
          if (show) host.Invalidate(it->second, Rect{});
          menu.Check(m.param, show);
        }
        break;
      case MessageType::Close:
        if (m.window == kMainWindow) {
          host.PostQuit(0);
        } else {
          host.HideWindow(m.window);
          for (const auto& [id, window] : toggles)
            if (window == m.window) menu.Check(id, false);
        }
        break;
      default:
        break;
    }
  }
}
