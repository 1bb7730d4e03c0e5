// HeadlessHost: the Host without a screen, for tests and batch work. Windows are plain surfaces
// with a "screen" copy made by Present; message boxes, titles and file-dialog requests are
// recorded; dialogs and file dialogs are answered from scripts the test queues; timers run on a
// clock the test advances. Safe to call from several threads.
//
// Thread rules are checked: the calls host.h lets any thread make are served from any thread;
// every other call belongs to the owning threads (the one that made the host, and those added
// with AddOwningThread). A call from any other thread is served as usual and recorded in
// ForeignCalls, which the tests of the link and the GPS reader require to stay empty.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/host.h"
#include "platform/message_queue.h"

namespace orvolt {

struct RecordedTimer {
  WindowId window;
  int timer_id;
  int interval_ms;
};

struct RecordedMessage {
  WindowId owner;
  std::string text;
  std::string caption;
  MessageIcon icon;
};

class HeadlessHost : public Host {
 public:
  // Frame sizes of a classic desktop, so that client sizes come out as on one.
  static constexpr SystemMetrics kMetrics{Size{1280, 1024}, 19, 19, 4, 3};

  // A dialog script acts on the dialog (Notify calls) the way a person would. A dialog left
  // without a result is then closed as by its close box.
  using DialogScript = std::function<void(DialogSource&)>;
  void QueueDialogAnswer(DialogScript script);
  // The next file dialog answers these paths; an empty list is Cancel. Unscripted ones cancel.
  void QueueFileAnswer(std::vector<std::string> paths);
  // Moves the timer clock on and queues the Timer messages that came due.
  void AdvanceTime(int milliseconds);
  // What Present last put on the screen for the window (its client area).
  Surface Screen(WindowId id) const;
  // Called, unlocked, whenever a wait finds nothing queued for it, so that a test can act as the
  // person or the clock would (post a message, advance the time) while the core waits.
  void WhileWaiting(std::function<void()> act);
  // The calling thread owns the host too, as the GUI thread of a program started beside the test.
  void AddOwningThread();
  // "WindowScreenRect", "RaiseWindow", ...: each call made off the owning threads, in order.
  std::vector<std::string> ForeignCalls() const;
  // Every dialog, message box and file dialog then stays open, before its script or answer acts,
  // for as long as keep_open returns true: the host calls the core's modal work in between, as a
  // desktop's nested loop does. keep_open runs on the thread that opened the modal.
  void KeepModalsOpen(std::function<bool()> keep_open);

  std::vector<RecordedMessage> messages;
  std::vector<std::pair<WindowId, std::string>> titles;
  std::vector<FileDialogRequest> file_requests;
  std::vector<std::string> dialog_captions;
  std::vector<RecordedTimer> timer_requests;  // every SetTimer, in order
  int menu_changes = 0;
  CursorShape cursor = CursorShape::Arrow;
  Surface splash;  // the start-up picture, as it was put on the screen
  Point splash_position;

  void CreateWindow(WindowId id, const WindowDefinition& definition) override;
  void DestroyWindow(WindowId id) override;
  void ShowWindow(WindowId id) override;
  void HideWindow(WindowId id) override;
  bool IsWindowVisible(WindowId id) const override;
  void MoveWindow(WindowId id, const Rect& frame) override;
  Rect WindowFrame(WindowId id) const override;
  Rect WindowScreenRect(WindowId id) const override;
  Point ClientOrigin(WindowId id) const override;
  Size ClientSize(WindowId id) const override;
  void RaiseWindow(WindowId id) override;
  void SetFocus(WindowId id) override;
  void SetWindowTitle(WindowId window, std::string_view title) override;
  std::string WindowTitle(WindowId window) const override;
  Surface& WindowSurface(WindowId id) override;
  void Invalidate(WindowId id, const Rect& rect) override;
  void Present(WindowId id, const Rect& rect) override;
  void SetMenu(WindowId id, MenuSource& menu) override;
  int RunDialog(WindowId owner, DialogSource& dialog) override;
  void ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                   MessageIcon icon) override;
  std::vector<std::string> OpenFileDialog(WindowId owner, const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(WindowId owner, const FileDialogRequest& request) override;
  void SetTimer(WindowId id, int timer_id, int interval_ms) override;
  void KillTimer(WindowId id, int timer_id) override;
  void SetCursor(CursorShape shape) override;
  Point CursorPosition(WindowId id) const override;
  void SetCursorPosition(WindowId id, Point client) override;
  // With nothing queued and no socket to wait for (or none ready within 5 s), WaitMessage returns
  // Quit with exit code -1 rather than block a test for ever.
  Message WaitMessage() override;
  std::optional<Message> TakeMessage() override;
  Message WaitWindowMessage(WindowId id) override;
  void PostMessage(const Message& message) override;
  void PostQuit(int exit_code) override;
  void SetModalWork(std::function<int()> work) override;
  std::optional<Message> TakeMessageOf(std::span<const MessageType> types) override;
  void WatchSocket(WindowId id, int socket) override;
  void UnwatchSocket(int socket) override;
  SystemMetrics Metrics() const override { return kMetrics; }
  void ShowSplash(const Surface& picture, Point screen_top_left) override {
    splash = picture;
    splash_position = screen_top_left;
  }

 private:
  struct Window {
    WindowDefinition definition;
    Rect frame;
    bool visible = false;
    Surface surface;
    Surface screen;
    Point cursor;
  };
  struct Timer {
    int interval = 0;
    int64_t due = 0;
  };
  Size ClientSizeOf(const Window& w) const;
  Point ClientOffset(const Window& w) const;  // client origin inside the outer frame
  // Records the call when the calling thread owns no part of the host; takes mutex_.
  void CheckOwner(const char* call) const;
  Window& Get(WindowId id);
  const Window& Get(WindowId id) const;
  // False when no socket is watched; otherwise waits up to the time for one to have data.
  bool PollSockets(int timeout_ms);
  // The oldest message, or with a window the oldest of its messages (or a Quit).
  std::optional<Message> Pop(std::optional<WindowId> window = std::nullopt);
  Message Wait(std::optional<WindowId> window);
  // A modal open for as long as the test keeps it open.
  void HoldModal();

  mutable std::mutex mutex_;
  std::map<WindowId, Window> windows_;
  MessageQueue messages_;
  std::map<std::pair<WindowId, int>, Timer> timers_;
  std::map<int, WindowId> sockets_;
  std::map<WindowId, MenuSource*> menus_;
  std::deque<DialogScript> dialog_answers_;
  std::deque<std::vector<std::string>> file_answers_;
  int64_t now_ = 0;
  std::function<void()> while_waiting_;
  std::vector<std::thread::id> owners_{std::this_thread::get_id()};
  mutable std::vector<std::string> foreign_calls_;
  std::function<bool()> keep_modals_open_;
  std::function<int()> modal_work_;
};

}  // namespace orvolt
