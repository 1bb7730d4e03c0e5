/*
 * Keeps one ordered queue beside three tables that mark which paints, timers and sockets already
 * have an entry in it. The posting calls look at the table first and queue a message only when the
 * mark is new. Take clears the mark as the entry leaves, so the next post queues again.
 */
#include "platform/message_queue.h"

#include <algorithm>

namespace orvolt {

void MessageQueue::PostPaint(WindowId window, const Rect& part) {
  // The queued Paint carries no rectangle; the area grows in the table, so widening it needs no
  // search and the paint keeps its place in line.
  auto [it, fresh] = pending_paint_.try_emplace(window, part);
  if (fresh)
    queue_.push_back(Message{MessageType::Paint, window, 0, {}, {}, -1});
  else
    it->second = Union(it->second, part);
}

void MessageQueue::PostTimer(WindowId window, int timer_id) {
  if (pending_timers_.insert({window, timer_id}).second)
    queue_.push_back(Message{MessageType::Timer, window, timer_id, {}, {}, -1});
}

void MessageQueue::PostSocket(WindowId window, int socket) {
  // The mark goes by descriptor alone, so while one message waits, a post naming another window
  // adds nothing.
  if (pending_sockets_.insert(socket).second)
    queue_.push_back(Message{MessageType::Socket, window, 1, {}, {}, socket});
}

std::optional<Message> MessageQueue::Pop() {
  if (queue_.empty()) return std::nullopt;
  return Take(queue_.begin());
}

std::optional<Message> MessageQueue::PopFor(WindowId window) {
  const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Message& m) {
    return m.window == window || m.type == MessageType::Quit;
  });
  if (it == queue_.end()) return std::nullopt;
  return Take(it);
}

std::optional<Message> MessageQueue::PopOf(std::span<const MessageType> types) {
  const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Message& m) {
    return std::find(types.begin(), types.end(), m.type) != types.end();
  });
  if (it == queue_.end()) return std::nullopt;
  return Take(it);
}

Message MessageQueue::Take(std::deque<Message>::iterator it) {
  // Copied first, because erasing invalidates the iterator.
  Message m = *it;
  queue_.erase(it);
  if (m.type == MessageType::Paint) {
    // The area gathered up to this moment is filled in only now.
    m.rect = pending_paint_[m.window];
    pending_paint_.erase(m.window);
  } else if (m.type == MessageType::Timer) {
    pending_timers_.erase({m.window, m.param});
  } else if (m.type == MessageType::Socket) {
    pending_sockets_.erase(m.socket);
  }
  return m;
}

void MessageQueue::DropPaint(WindowId window) {
  pending_paint_.erase(window);
  Drop(window, MessageType::Paint);
}

void MessageQueue::DropTimer(WindowId window, int timer_id) {
  pending_timers_.erase({window, timer_id});
  std::erase_if(queue_, [&](const Message& m) {
    return m.type == MessageType::Timer && m.window == window && m.param == timer_id;
  });
}

void MessageQueue::DropSocket(int socket) {
  pending_sockets_.erase(socket);
  std::erase_if(queue_,
                [&](const Message& m) { return m.type == MessageType::Socket && m.socket == socket; });
}

// Touches the queue only, not the marks; DropPaint therefore erases its own mark.
void MessageQueue::Drop(WindowId window, MessageType type) {
  std::erase_if(queue_, [&](const Message& m) { return m.type == type && m.window == window; });
}

}  // namespace orvolt
