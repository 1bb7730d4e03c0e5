// QtHost: the Host on Qt 6 Widgets. One widget per window shows the window's surface: the main
// window is a QMainWindow with the menu bar mirrored from the core's menu model; children are
// framed widgets with a caption inside their parent's client area; owned windows are top-level
// windows kept above the main window. Dialog models are shown by one generic QDialog renderer.
//
// All Qt objects live on the GUI thread, which is the thread that made the QtHost and the one
// the core's run loop and window procedures run on. Present copies the presented pixels into a
// front buffer under the host's own lock on the caller's thread and asks the GUI thread to
// repaint; calls from other threads are handed to the GUI thread. On this host a top-level
// window's frame rectangle is its client area: the desktop's decorations lie outside it.
#pragma once

#include <QtCore/QPointer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/host.h"
#include "platform/message_queue.h"

class QMainWindow;
class QMenuBar;
class QAction;
class QTimer;
class QSocketNotifier;
class QWidget;
class QObject;

namespace orvolt {

class ClientWidget;
class FrameWidget;

class QtHost final : public Host {
 public:
  QtHost();
  ~QtHost() override;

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
  Surface MenuBarPicture(WindowId id) const override;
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
  Message WaitMessage() override;
  std::optional<Message> TakeMessage() override;
  Message WaitWindowMessage(WindowId id) override;
  void PostMessage(const Message& message) override;
  void PostQuit(int exit_code) override;
  void SetModalWork(std::function<int()> work) override;
  std::optional<Message> TakeMessageOf(std::span<const MessageType> types) override;
  void WatchSocket(WindowId id, int socket) override;
  void UnwatchSocket(int socket) override;
  SystemMetrics Metrics() const override;
  void ShowSplash(const Surface& picture, Point screen_top_left) override;

  // The program is closing (a terminate signal): every open dialog, message box and file dialog
  // ends as Cancel ends it, and every later one answers Cancel at once, so the close the caller
  // posts is taken whatever was open. GUI thread.
  void CancelModals();

  // For tests and screenshots: the widget showing a window's client area, and the main menu bar.
  QWidget* ClientWidgetOf(WindowId id) const;
  QWidget* TopLevelOf(WindowId id) const;
  QMenuBar* MenuBarOf(WindowId id) const;

  // Called by the widgets (GUI thread).
  void Enqueue(const Message& message);
  void PaintClient(WindowId id, QWidget& widget, const Rect& area);
  void FrameChanged(WindowId id, bool resized);

 private:
  struct Window;
  bool OnGuiThread() const { return std::this_thread::get_id() == gui_thread_; }
  // GUI thread: asks Qt to repaint what was presented since the last time.
  void RepaintPresented(WindowId id);
  void RunOnGui(std::function<void()> work);  // now on the GUI thread, else queued to it
  Window* Find(WindowId id);
  const Window* Find(WindowId id) const;
  void SyncMenu(WindowId id);
  void Place(Window& w);
  // The oldest message, or with a window the oldest of its messages (or a Quit).
  std::optional<Message> Pop(std::optional<WindowId> window = std::nullopt);
  // Around every modal's own loop: the outermost one runs the modal work on a timer.
  class ModalScope;

  std::thread::id gui_thread_;
  std::unique_ptr<QObject> context_;  // receiver of work handed to the GUI thread
  mutable std::mutex mutex_;          // messages, front buffers, client sizes
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  MessageQueue messages_;
  std::map<std::pair<WindowId, int>, QTimer*> timers_;
  std::map<int, std::pair<WindowId, QSocketNotifier*>> sockets_;
  CursorShape cursor_ = CursorShape::Arrow;
  std::unique_ptr<QWidget> splash_;
  std::function<int()> modal_work_;
  int modal_depth_ = 0;
  std::unique_ptr<QTimer> modal_timer_;
  bool modals_cancelled_ = false;
};

}  // namespace orvolt
