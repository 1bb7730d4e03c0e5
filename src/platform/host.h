// What the core asks of the desktop: windows with their surfaces, the menu bar, modal dialogs,
// message boxes, file dialogs, timers, cursors and the message pump. The Qt front end (app/) and
// the headless host implement it; the core never talks to a toolkit directly.
//
// Windows are created hidden, under ids the core chooses; every input, timer, paint request and
// socket event comes back as a Message that the core's run loop takes from WaitMessage or
// TakeMessage and hands to its window procedure.
//
// Threads: Present, SetWindowTitle, ShowWindow, HideWindow, Invalidate, PostMessage, PostQuit and
// ShowMessage may be called from any thread (ShowMessage off the main thread blocks until the
// person has answered, so its caller must not hold a lock the main thread waits for), and so may
// the queries WindowSurface, ClientSize and IsWindowVisible, which the link thread's drawing
// needs. Everything else belongs to the main thread. A window's Surface is the core's to draw into, under the
// core's own lock; the host never reads it except inside Present, on the caller's thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_source.h"
#include "platform/graphics.h"
#include "platform/menu_source.h"
#include "platform/surface.h"

namespace orvolt {

using WindowId = int;
inline constexpr WindowId kMainWindow = 0;
inline constexpr WindowId kNoWindow = -1;

enum class MessageIcon { None, Warning };
enum class CursorShape { Arrow, Crosshair, Wait };

enum class WindowKind {
  Main,             // top-level window with the menu bar
  Child,            // inside the parent's client area, with caption and close box
  OwnedPopup,       // top-level, kept above its owner, with caption and close box, fixed size
  OwnedOverlapped,  // top-level, kept above its owner, with caption and close box, resizable
};

struct WindowDefinition {
  std::string class_name;
  std::string title;
  WindowKind kind = WindowKind::Main;
  WindowId parent = kNoWindow;  // the parent of a child, the owner of an owned window
  // Outer rectangle: in the parent's client coordinates for a child, on the screen otherwise.
  Rect frame;
  bool default_position = false;  // let the desktop place it (frame's size still holds)
  Rgb background;                 // the surface's first fill
  CursorShape cursor = CursorShape::Arrow;
};

// The classic virtual-key numbers, which key-down and key-up messages carry.
namespace key {
inline constexpr int kEnter = 0x0D;
inline constexpr int kEscape = 0x1B;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kF1 = 0x70;  // kF1 + n is F(n + 1), up to F12
}  // namespace key

enum class MessageType {
  Paint,    // rect: the part to redraw (the union of all invalidations since the last Paint)
  Command,  // param: menu command id
  KeyDown,  // param: virtual key
  KeyUp,
  Char,       // param: the character (Enter 13, Escape 27, Backspace 8)
  MouseMove,  // point: client coordinates
  LeftDown,
  LeftUp,
  RightDown,
  RightUp,
  Timer,     // param: timer id
  Close,     // the close box, or a close asked for by the core
  Move,      // point: the client area's new top-left on the screen
  Size,      // point: the client area's new width and height
  InitMenu,  // the menu bar is about to open a menu
  Socket,    // param: 1 = data to read; socket: the descriptor
  Quit,      // param: the exit code
};

struct Message {
  MessageType type = MessageType::Paint;
  WindowId window = kMainWindow;
  int param = 0;
  Point point{};
  Rect rect{};
  int socket = -1;
};

struct FileDialogRequest {
  std::string title;
  std::string filter_name;        // "Orvolt Multibeam Sonar Files (*.Q91)"
  std::string pattern;            // "*.Q91"
  std::string default_extension;  // "Q91": appended to a name typed without one
  std::string initial_directory;  // empty: the current directory
  bool must_exist = false;
  bool overwrite_prompt = false;
  bool multiple = false;
};

struct SystemMetrics {
  Size screen;
  int caption_height = 0;
  int menu_height = 0;
  int border = 0;        // sizing border of a resizable window
  int dialog_frame = 0;  // frame of a fixed-size window or dialog
};

class Host {
 public:
  virtual ~Host() = default;

  // Windows
  virtual void CreateWindow(WindowId id, const WindowDefinition& definition) = 0;
  virtual void DestroyWindow(WindowId id) = 0;
  virtual void ShowWindow(WindowId id) = 0;
  virtual void HideWindow(WindowId id) = 0;
  virtual bool IsWindowVisible(WindowId id) const = 0;
  // Position and size of the outer frame, in the same coordinates as WindowDefinition::frame.
  virtual void MoveWindow(WindowId id, const Rect& frame) = 0;
  virtual Rect WindowFrame(WindowId id) const = 0;
  // The outer frame on the screen, and the screen position of client pixel (0, 0).
  virtual Rect WindowScreenRect(WindowId id) const = 0;
  virtual Point ClientOrigin(WindowId id) const = 0;
  virtual Size ClientSize(WindowId id) const = 0;
  virtual void RaiseWindow(WindowId id) = 0;
  virtual void SetFocus(WindowId id) = 0;
  virtual void SetWindowTitle(WindowId window, std::string_view title) = 0;
  // The title as last set (the definition's until then).
  virtual std::string WindowTitle(WindowId window) const = 0;

  // Drawing. The surface matches the client size as of this call and stays valid until the
  // next WindowSurface call for that window or its destruction.
  virtual Surface& WindowSurface(WindowId id) = 0;
  // Queues one Paint for the window (an empty rect means the whole client area).
  virtual void Invalidate(WindowId id, const Rect& rect) = 0;
  // Puts that part of the window's surface on the screen; copies the pixels before returning.
  virtual void Present(WindowId id, const Rect& rect) = 0;

  // The menu bar of a window; the host follows every change of the source until it is replaced,
  // the window is destroyed or the host is. The source must live that long.
  virtual void SetMenu(WindowId id, MenuSource& menu) = 0;
  // The menu bar as it is on the screen, for a host that draws it itself; empty otherwise.
  virtual Surface MenuBarPicture(WindowId) const { return Surface(); }

  // Modal; each returns when the person has answered. While one is open on the main thread, its
  // nested loop keeps calling the modal work there (see SetModalWork).
  virtual int RunDialog(WindowId owner, DialogSource& dialog) = 0;
  virtual void ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                           MessageIcon icon) = 0;
  // The chosen paths (several only when multiple), or none for Cancel.
  virtual std::vector<std::string> OpenFileDialog(WindowId owner, const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFileDialog(WindowId owner, const FileDialogRequest& request) = 0;

  // A timer sends Timer messages every interval until killed; setting it again restarts it.
  // At most one of its messages waits in the queue at a time.
  virtual void SetTimer(WindowId id, int timer_id, int interval_ms) = 0;
  virtual void KillTimer(WindowId id, int timer_id) = 0;

  virtual void SetCursor(CursorShape shape) = 0;
  virtual Point CursorPosition(WindowId id) const = 0;  // client coordinates
  virtual void SetCursorPosition(WindowId id, Point client) = 0;

  // The pump. WaitMessage blocks until a message is there and takes it; TakeMessage takes one
  // only if one is waiting.
  virtual Message WaitMessage() = 0;
  virtual std::optional<Message> TakeMessage() = 0;
  // WaitMessage for one window, as a modal loop inside its window procedure needs: takes the
  // first of that window's messages, or a Quit; other windows' messages keep their places.
  virtual Message WaitWindowMessage(WindowId id) = 0;
  virtual void PostMessage(const Message& message) = 0;
  virtual void PostQuit(int exit_code) = 0;

  // What the core keeps doing while a modal dialog, message box or file dialog is open: the
  // host's nested loop calls the work on the main thread, first at once and then again after
  // the milliseconds it returns. The work takes only the messages it can handle there, with
  // TakeMessageOf. Empty: nothing is called.
  virtual void SetModalWork(std::function<int()> work) = 0;
  // The oldest waiting message of one of these types, if any; the others keep their places.
  // Waits for nothing and handles no desktop events.
  virtual std::optional<Message> TakeMessageOf(std::span<const MessageType> types) = 0;

  // Socket messages for the window whenever the descriptor has data to read.
  virtual void WatchSocket(WindowId id, int socket) = 0;
  virtual void UnwatchSocket(int socket) = 0;

  virtual SystemMetrics Metrics() const = 0;

  // The start-up picture, put on the screen with its top-left at the given screen point (the
  // pixels are copied before returning). It stays until the program's windows are up, about as
  // long as start-up takes on a slow machine, and is then removed by the host.
  virtual void ShowSplash(const Surface& picture, Point screen_top_left) = 0;
};

// Shows, raises and updates a window: the host repaints only what the program invalidates.
inline void ShowRaiseAndUpdate(Host& host, WindowId id) {
  host.ShowWindow(id);
  host.RaiseWindow(id);
  host.Invalidate(id, Rect{});
}

}  // namespace orvolt
