/*
 * Simulates a desktop in memory: windows are frames with two pixel buffers, one drawn on and one
 * holding what was presented, and timers run on a clock that AdvanceTime moves. Paints, timer
 * ticks, socket readiness and posted messages gather in messages_, which the take and wait calls
 * drain. Dialogs and file choosers consume answers queued beforehand, while requests, titles and
 * messages are recorded for later inspection. mutex_ guards the shared state and is released
 * before dialog scripts, waiting callbacks, sleeps and poll, since those may call back into the
 * host or let other threads in.
 */
#include "platform/headless_host.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/clock.h"

namespace orvolt {

// Answers are used first in, first out, one per RunDialog call; an empty script leaves the dialog
// to be closed as if cancelled.
void HeadlessHost::QueueDialogAnswer(DialogScript script) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(script));
}

// Open and save dialogs share this queue, so answers must be queued in the order the dialogs
// appear. An empty list stands for a cancelled dialog.
void HeadlessHost::QueueFileAnswer(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(paths));
}

// Posts at most one tick per timer however far the clock jumps. A 100 ms timer set at time 0 and
// advanced by 350 ticks once and is next due at 450, not at 400.
void HeadlessHost::AdvanceTime(int milliseconds) {
  std::lock_guard lock(mutex_);
  now_ += milliseconds;
  for (auto& [key, timer] : timers_) {
    if (timer.due > now_) continue;
    timer.due = now_ + timer.interval;
    messages_.PostTimer(key.first, key.second);
  }
}

void HeadlessHost::WhileWaiting(std::function<void()> act) {
  std::lock_guard lock(mutex_);
  while_waiting_ = std::move(act);
}

// Registers the calling thread, so a thread has to make this call itself.
void HeadlessHost::AddOwningThread() {
  std::lock_guard lock(mutex_);
  owners_.push_back(std::this_thread::get_id());
}

std::vector<std::string> HeadlessHost::ForeignCalls() const {
  std::lock_guard lock(mutex_);
  return foreign_calls_;
}

// Notes a call from an unregistered thread but lets it proceed. It takes mutex_ itself, so callers
// run it before taking their own lock.
void HeadlessHost::CheckOwner(const char* call) const {
  std::lock_guard lock(mutex_);
  if (std::find(owners_.begin(), owners_.end(), std::this_thread::get_id()) == owners_.end())
    foreign_calls_.emplace_back(call);
}

void HeadlessHost::KeepModalsOpen(std::function<bool()> keep_open) {
  std::lock_guard lock(mutex_);
  keep_modals_open_ = std::move(keep_open);
}

void HeadlessHost::SetModalWork(std::function<int()> work) {
  std::lock_guard lock(mutex_);
  modal_work_ = std::move(work);
}

// Keeps a modal open while the predicate says so, running the modal work meanwhile. Both functions
// are copied under the lock and called without it, so they can use the host; a replacement set
// during the hold applies from the next modal.
void HeadlessHost::HoldModal() {
  std::function<bool()> keep_open;
  std::function<int()> work;
  {
    std::lock_guard lock(mutex_);
    keep_open = keep_modals_open_;
    work = modal_work_;
  }
  constexpr int kLongestPauseMs = 10;
  while (keep_open && keep_open()) {
    const int next_ms = work ? work() : kLongestPauseMs;
    // The work returns its wished pause: 0 becomes 1 so the loop does not spin, and 250 becomes 10
    // so keep_open is asked again soon.
    SleepMilliseconds(std::clamp(next_ms, 1, kLongestPauseMs));
  }
}

// Returns a copy of what Present last put up, which can lag behind the window's surface.
Surface HeadlessHost::Screen(WindowId id) const {
  std::lock_guard lock(mutex_);
  return Get(id).screen;
}

HeadlessHost::Window& HeadlessHost::Get(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) std::abort();  // the core only names windows it created
  return it->second;
}

const HeadlessHost::Window& HeadlessHost::Get(WindowId id) const {
  auto it = windows_.find(id);
  if (it == windows_.end()) std::abort();
  return it->second;
}

// The result can be negative for a frame smaller than its decorations, so callers that size a
// surface clamp it to 0.
Size HeadlessHost::ClientSizeOf(const Window& w) const {
  const int width = w.frame.Width(), height = w.frame.Height();
  switch (w.definition.kind) {
    case WindowKind::Main:
      return Size{width - 2 * kMetrics.border,
                  height - 2 * kMetrics.border - kMetrics.caption_height - kMetrics.menu_height};
    case WindowKind::OwnedOverlapped:
      return Size{width - 2 * kMetrics.border, height - 2 * kMetrics.border - kMetrics.caption_height};
    case WindowKind::Child:
    case WindowKind::OwnedPopup:
      break;
  }
  return Size{width - 2 * kMetrics.dialog_frame,
              height - 2 * kMetrics.dialog_frame - kMetrics.caption_height};
}

// Must agree with ClientSizeOf on each kind's decorations: the border counts once here, for the
// left and top sides, and twice there.
Point HeadlessHost::ClientOffset(const Window& w) const {
  switch (w.definition.kind) {
    case WindowKind::Main:
      return Point{kMetrics.border, kMetrics.border + kMetrics.caption_height + kMetrics.menu_height};
    case WindowKind::OwnedOverlapped:
      return Point{kMetrics.border, kMetrics.border + kMetrics.caption_height};
    case WindowKind::Child:
    case WindowKind::OwnedPopup:
      break;
  }
  return Point{kMetrics.dialog_frame, kMetrics.dialog_frame + kMetrics.caption_height};
}

void HeadlessHost::CreateWindow(WindowId id, const WindowDefinition& definition) {
  CheckOwner("CreateWindow");
  std::lock_guard lock(mutex_);
  Window w;
  w.definition = definition;
  w.frame = definition.frame;
  if (definition.default_position) w.frame = Rect{0, 0, definition.frame.Width(), definition.frame.Height()};
  const Size client = ClientSizeOf(w);
  w.surface = Surface(std::max(0, client.width), std::max(0, client.height), definition.background);
  // Starts the screen as a copy, so it shows the background even before the first Present.
  w.screen = w.surface;
  windows_[id] = std::move(w);
}

void HeadlessHost::DestroyWindow(WindowId id) {
  CheckOwner("DestroyWindow");
  std::lock_guard lock(mutex_);
  windows_.erase(id);
  menus_.erase(id);
  messages_.DropPaint(id);
  // erase returns the following iterator; advancing an erased one would be undefined behaviour.
  for (auto it = timers_.begin(); it != timers_.end();)
    it = it->first.first == id ? timers_.erase(it) : std::next(it);
}

void HeadlessHost::ShowWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  Get(id).visible = true;
}

void HeadlessHost::HideWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  Get(id).visible = false;
}

// An unknown or destroyed window counts as not visible, where Get would abort.
bool HeadlessHost::IsWindowVisible(WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  return it != windows_.end() && it->second.visible;
}

// Changes the frame alone; the drawing surface takes the new size at the next WindowSurface call,
// and the screen at the next Present.
void HeadlessHost::MoveWindow(WindowId id, const Rect& frame) {
  CheckOwner("MoveWindow");
  std::lock_guard lock(mutex_);
  Get(id).frame = frame;
}

Rect HeadlessHost::WindowFrame(WindowId id) const {
  CheckOwner("WindowFrame");
  std::lock_guard lock(mutex_);
  return Get(id).frame;
}

Rect HeadlessHost::WindowScreenRect(WindowId id) const {
  CheckOwner("WindowScreenRect");
  std::lock_guard lock(mutex_);
  const Window& w = Get(id);
  Rect r = w.frame;
  // A child's frame is relative to its parent's client area. With a border of 4 and a caption of
  // 20, an overlapped parent at (100, 50) puts a child at (10, 10) on screen at (114, 84).
  if (w.definition.kind == WindowKind::Child && windows_.count(w.definition.parent)) {
    const Window& parent = Get(w.definition.parent);
    const Point offset = ClientOffset(parent);
    const int dx = parent.frame.left + offset.x, dy = parent.frame.top + offset.y;
    r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  return r;
}

Point HeadlessHost::ClientOrigin(WindowId id) const {
  CheckOwner("ClientOrigin");
  // Called before locking because it takes mutex_ itself. It also checks the owner, so one foreign
  // call is recorded under both names.
  const Rect r = WindowScreenRect(id);
  std::lock_guard lock(mutex_);
  const Point offset = ClientOffset(Get(id));
  return Point{r.left + offset.x, r.top + offset.y};
}

Size HeadlessHost::ClientSize(WindowId id) const {
  std::lock_guard lock(mutex_);
  return ClientSizeOf(Get(id));
}

// Stacking order and focus are not modelled; these two calls just check the thread.
void HeadlessHost::RaiseWindow(WindowId) {
  CheckOwner("RaiseWindow");
}
void HeadlessHost::SetFocus(WindowId) {
  CheckOwner("SetFocus");
}

void HeadlessHost::SetWindowTitle(WindowId window, std::string_view title) {
  std::lock_guard lock(mutex_);
  // The history also keeps titles for windows that do not exist.
  titles.emplace_back(window, std::string(title));
  if (auto it = windows_.find(window); it != windows_.end()) it->second.definition.title = std::string(title);
}

std::string HeadlessHost::WindowTitle(WindowId window) const {
  CheckOwner("WindowTitle");
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::string() : it->second.definition.title;
}

Surface& HeadlessHost::WindowSurface(WindowId id) {
  std::lock_guard lock(mutex_);
  Window& w = Get(id);
  const Size client = ClientSizeOf(w);
  // Fits the surface to the current frame on each request, which is how a moved window gets its
  // new size.
  w.surface.Resize(std::max(0, client.width), std::max(0, client.height), w.definition.background);
  return w.surface;
}

void HeadlessHost::Invalidate(WindowId id, const Rect& rect) {
  std::lock_guard lock(mutex_);
  const Window& w = Get(id);
  const Size client = ClientSizeOf(w);
  const Rect whole{0, 0, client.width, client.height};
  // An empty rectangle means the whole client area, whereas Present copies nothing for one.
  const Rect part = rect.Empty() ? whole : Intersect(rect, whole);
  messages_.PostPaint(id, part);
}

void HeadlessHost::Present(WindowId id, const Rect& rect) {
  std::lock_guard lock(mutex_);
  Window& w = Get(id);
  // The sizes must match before copying, since the rectangle is clipped to the surface alone and
  // the same rows and columns are written on the screen.
  if (w.screen.width() != w.surface.width() || w.screen.height() != w.surface.height())
    w.screen.Resize(w.surface.width(), w.surface.height());
  const Rect r = Intersect(rect, w.surface.Bounds());
  for (int y = r.top; y < r.bottom; ++y)
    std::copy(w.surface.Row(y) + r.left, w.surface.Row(y) + r.right, w.screen.Row(y) + r.left);
}

void HeadlessHost::SetMenu(WindowId id, MenuSource& menu) {
  CheckOwner("SetMenu");
  std::lock_guard lock(mutex_);
  // Detaches the old menu first, so its changes are no longer counted. Clearing before setting
  // also keeps the listener when the same menu is set again.
  if (auto it = menus_.find(id); it != menus_.end()) it->second->SetChangeListener({});
  menus_[id] = &menu;
  menu.SetChangeListener([this] {
    std::lock_guard inner(mutex_);
    ++menu_changes;
  });
}

int HeadlessHost::RunDialog(WindowId, DialogSource& dialog) {
  CheckOwner("RunDialog");
  DialogScript script;
  {
    std::lock_guard lock(mutex_);
    dialog_captions.push_back(dialog.Caption());
    if (!dialog_answers_.empty()) {
      script = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
    }
  }
  HoldModal();
  // The script runs unlocked: it may show message boxes or nested dialogs through this host.
  if (script) script(dialog);
  // A script that ends without a result is followed by a close event, as if the person shut the
  // window; if the model still has none, the answer is cancel.
  if (!dialog.Result()) dialog.Notify(DialogEvent{DialogEventKind::Close, 0, {}, -1});
  return dialog.Result().value_or(kDialogCancel);
}

void HeadlessHost::ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                               MessageIcon icon) {
  {
    // Recorded before the hold, so the message is already listed while the box is open.
    std::lock_guard lock(mutex_);
    messages.push_back({owner, std::string(text), std::string(caption), icon});
  }
  HoldModal();
}

std::vector<std::string> HeadlessHost::OpenFileDialog(WindowId, const FileDialogRequest& request) {
  CheckOwner("OpenFileDialog");
  HoldModal();
  std::lock_guard lock(mutex_);
  file_requests.push_back(request);
  if (file_answers_.empty()) return {};
  auto paths = std::move(file_answers_.front());
  file_answers_.pop_front();
  // A single-choice request keeps the first path of a longer answer.
  if (!request.multiple && paths.size() > 1) paths.resize(1);
  return paths;
}

std::optional<std::string> HeadlessHost::SaveFileDialog(WindowId, const FileDialogRequest& request) {
  CheckOwner("SaveFileDialog");
  HoldModal();
  std::lock_guard lock(mutex_);
  file_requests.push_back(request);
  if (file_answers_.empty()) return std::nullopt;
  auto paths = std::move(file_answers_.front());
  file_answers_.pop_front();
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

void HeadlessHost::SetTimer(WindowId id, int timer_id, int interval_ms) {
  CheckOwner("SetTimer");
  std::lock_guard lock(mutex_);
  // Setting an existing timer again replaces it and restarts its interval from now.
  timers_[{id, timer_id}] = Timer{interval_ms, now_ + interval_ms};
  timer_requests.push_back({id, timer_id, interval_ms});
}

void HeadlessHost::KillTimer(WindowId id, int timer_id) {
  CheckOwner("KillTimer");
  std::lock_guard lock(mutex_);
  timers_.erase({id, timer_id});
  // Erasing the timer stops future ticks; a tick already queued has to be dropped separately.
  messages_.DropTimer(id, timer_id);
}

void HeadlessHost::SetCursor(CursorShape shape) {
  CheckOwner("SetCursor");
  std::lock_guard lock(mutex_);
  cursor = shape;
}

Point HeadlessHost::CursorPosition(WindowId id) const {
  CheckOwner("CursorPosition");
  std::lock_guard lock(mutex_);
  return Get(id).cursor;
}

void HeadlessHost::SetCursorPosition(WindowId id, Point client) {
  CheckOwner("SetCursorPosition");
  std::lock_guard lock(mutex_);
  Get(id).cursor = client;
}

// Returns false only when no socket is watched, which tells Wait that there is nothing to wait
// for. True does not mean that data arrived.
bool HeadlessHost::PollSockets(int timeout_ms) {
  std::vector<pollfd> fds;
  {
    std::lock_guard lock(mutex_);
    if (sockets_.empty()) return false;
    // A socket stays readable until it is read, so polling one whose message is still queued would
    // return at once and post it again.
    for (const auto& [fd, window] : sockets_)
      if (!messages_.SocketPending(fd)) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  if (fds.empty()) {
    // Sleeps the timeout here, or Wait would rush through its slices.
    SleepMilliseconds(timeout_ms);
    return true;
  }
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return true;
  std::lock_guard lock(mutex_);
  for (const pollfd& p : fds) {
    // The lock was released during poll, so the socket may have been unwatched meanwhile and is
    // looked up again.
    auto it = sockets_.find(p.fd);
    if (!(p.revents & POLLIN) || it == sockets_.end()) continue;
    messages_.PostSocket(it->second, p.fd);
  }
  return true;
}

std::optional<Message> HeadlessHost::Pop(std::optional<WindowId> window) {
  std::lock_guard lock(mutex_);
  std::optional<Message> m = window ? messages_.PopFor(*window) : messages_.Pop();
  // The cursor follows a mouse move when the message is taken, not when it is posted.
  if (m && m->type == MessageType::MouseMove)
    if (auto it = windows_.find(m->window); it != windows_.end()) it->second.cursor = m->point;
  return m;
}

// Looks for a message in up to 1000 slices of 5 ms. With no socket watched it gives up after the
// first slice, and failing everything it returns a Quit with code -1, so a message loop ends
// instead of hanging.
Message HeadlessHost::Wait(std::optional<WindowId> window) {
  // Another thread (the link) may post while this one waits, so the wait goes in short slices.
  constexpr int kWaitMs = 5000;
  constexpr int kSliceMs = 5;
  // Without a window this is TakeMessage, which a test's host may refine.
  auto take = [&]() -> std::optional<Message> {
    if (!window) return TakeMessage();
    PollSockets(0);
    return Pop(window);
  };
  for (int waited = 0; waited < kWaitMs; waited += kSliceMs) {
    if (auto m = take()) return *m;
    std::function<void()> act;
    {
      std::lock_guard lock(mutex_);
      act = while_waiting_;
    }
    if (act) {
      act();
      // Looks again at once, as the callback may just have posted the awaited message.
      if (auto m = take()) return *m;
    }
    if (!PollSockets(kSliceMs)) break;
  }
  // Catches a message that came in during the last slice.
  if (auto m = Pop(window)) return *m;
  return Message{MessageType::Quit, kNoWindow, -1, {}, {}, -1};
}

Message HeadlessHost::WaitMessage() {
  CheckOwner("WaitMessage");
  return Wait(std::nullopt);
}

Message HeadlessHost::WaitWindowMessage(WindowId id) {
  CheckOwner("WaitWindowMessage");
  return Wait(id);
}

std::optional<Message> HeadlessHost::TakeMessage() {
  CheckOwner("TakeMessage");
  PollSockets(0);
  return Pop();
}

void HeadlessHost::PostMessage(const Message& message) {
  std::lock_guard lock(mutex_);
  messages_.Post(message);
}

void HeadlessHost::PostQuit(int exit_code) {
  // PostMessage does the locking, so none is taken here.
  PostMessage(Message{MessageType::Quit, kNoWindow, exit_code, {}, {}, -1});
}

std::optional<Message> HeadlessHost::TakeMessageOf(std::span<const MessageType> types) {
  std::lock_guard lock(mutex_);
  return messages_.PopOf(types);
}

void HeadlessHost::WatchSocket(WindowId id, int socket) {
  CheckOwner("WatchSocket");
  std::lock_guard lock(mutex_);
  // A socket belongs to one window; watching it again hands it to the new one.
  sockets_[socket] = id;
}

void HeadlessHost::UnwatchSocket(int socket) {
  CheckOwner("UnwatchSocket");
  std::lock_guard lock(mutex_);
  sockets_.erase(socket);
  messages_.DropSocket(socket);
}

}  // namespace orvolt
