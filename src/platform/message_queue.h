// The hosts' queue of window messages. A window's paint, a timer's tick and a socket's readiness
// wait in it at most once each: a further invalidation widens the waiting paint's rectangle, a
// further tick or notification before the first is taken is dropped, as a window system does.
// Not locked itself: each host holds its own lock around every call.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "platform/host.h"

namespace orvolt {

class MessageQueue {
 public:
  void Post(const Message& message) { queue_.push_back(message); }
  // part: the rectangle to redraw, already clipped to the client area.
  void PostPaint(WindowId window, const Rect& part);
  void PostTimer(WindowId window, int timer_id);
  void PostSocket(WindowId window, int socket);
  bool SocketPending(int socket) const { return pending_sockets_.count(socket) != 0; }

  // The oldest message; a paint carries the union of its window's invalidations.
  std::optional<Message> Pop();
  // The oldest message of the window, or a Quit; the others stay queued in their order.
  std::optional<Message> PopFor(WindowId window);
  // The oldest message of one of the types; the others stay queued in their order.
  std::optional<Message> PopOf(std::span<const MessageType> types);

  // Everything waiting of one kind: a destroyed window's paint, a killed timer, a socket no
  // longer watched, or the messages of a type for a window.
  void DropPaint(WindowId window);
  void DropTimer(WindowId window, int timer_id);
  void DropSocket(int socket);
  void Drop(WindowId window, MessageType type);

 private:
  Message Take(std::deque<Message>::iterator it);

  std::deque<Message> queue_;
  std::map<WindowId, Rect> pending_paint_;
  std::set<std::pair<WindowId, int>> pending_timers_;
  std::set<int> pending_sockets_;
};

}  // namespace orvolt
