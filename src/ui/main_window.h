// The main window's procedure: what creation, painting, commands and closing do. Commands the
// program does not handle yet are ignored (the settings file is still written, as for every
// command).
#pragma once

namespace orvolt {

struct Program;
class Host;
struct Message;

// Creation: defaults and settings, the menu bar and its check marks.
void CreateMainWindow(Program& program, Host& host);
void MainWindowProc(Program& program, Host& host, const Message& message);
// Closing: stop what runs, close open files, save the settings, destroy the window and quit.
void CloseMainWindow(Program& program, Host& host);

}  // namespace orvolt
