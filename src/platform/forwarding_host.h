// A Host that hands every call to another one: the base of the hosts a thread of the core uses
// to change how a few calls behave there (letting go of a lock while a modal waits, handing a
// message box to the main thread) while everything else goes straight to the desktop.
#pragma once

#include "platform/host.h"

namespace orvolt {

// Each override passes its arguments on unchanged and returns what the wrapped host returned, so a
// derived class overrides just the calls it changes. The wrapped host knows nothing of this
// object: when its WaitMessage calls TakeMessage on itself, an override of TakeMessage in a class
// derived from this one is not run. A class that changes how messages are taken must therefore
// override the waiting calls as well.
class ForwardingHost : public Host {
 public:
  // Stores a reference without owning it, so the wrapped host must outlive this object. Being
  // explicit, it keeps a plain Host from turning silently into a wrapper.
  explicit ForwardingHost(Host& host) : host_(host) {}

  void CreateWindow(WindowId id, const WindowDefinition& d) override { host_.CreateWindow(id, d); }
  void DestroyWindow(WindowId id) override { host_.DestroyWindow(id); }
  void ShowWindow(WindowId id) override { host_.ShowWindow(id); }
  void HideWindow(WindowId id) override { host_.HideWindow(id); }
  bool IsWindowVisible(WindowId id) const override { return host_.IsWindowVisible(id); }
  void MoveWindow(WindowId id, const Rect& frame) override { host_.MoveWindow(id, frame); }
  Rect WindowFrame(WindowId id) const override { return host_.WindowFrame(id); }
  Rect WindowScreenRect(WindowId id) const override { return host_.WindowScreenRect(id); }
  Point ClientOrigin(WindowId id) const override { return host_.ClientOrigin(id); }
  Size ClientSize(WindowId id) const override { return host_.ClientSize(id); }
  void RaiseWindow(WindowId id) override { host_.RaiseWindow(id); }
  void SetFocus(WindowId id) override { host_.SetFocus(id); }
  void SetWindowTitle(WindowId id, std::string_view title) override { host_.SetWindowTitle(id, title); }
  std::string WindowTitle(WindowId id) const override { return host_.WindowTitle(id); }
  // Hands out the wrapped host's own surface, not a copy, so drawing through it needs no further
  // call here.
  Surface& WindowSurface(WindowId id) override { return host_.WindowSurface(id); }
  void Invalidate(WindowId id, const Rect& rect) override { host_.Invalidate(id, rect); }
  void Present(WindowId id, const Rect& rect) override { host_.Present(id, rect); }
  void SetMenu(WindowId id, MenuSource& menu) override { host_.SetMenu(id, menu); }
  int RunDialog(WindowId owner, DialogSource& dialog) override { return host_.RunDialog(owner, dialog); }
  void ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                   MessageIcon icon) override {
    host_.ShowMessage(owner, text, caption, icon);
  }
  std::vector<std::string> OpenFileDialog(WindowId owner, const FileDialogRequest& r) override {
    return host_.OpenFileDialog(owner, r);
  }
  std::optional<std::string> SaveFileDialog(WindowId owner, const FileDialogRequest& r) override {
    return host_.SaveFileDialog(owner, r);
  }
  void SetTimer(WindowId id, int timer_id, int interval_ms) override {
    host_.SetTimer(id, timer_id, interval_ms);
  }
  void KillTimer(WindowId id, int timer_id) override { host_.KillTimer(id, timer_id); }
  void SetCursor(CursorShape shape) override { host_.SetCursor(shape); }
  Point CursorPosition(WindowId id) const override { return host_.CursorPosition(id); }
  void SetCursorPosition(WindowId id, Point client) override { host_.SetCursorPosition(id, client); }
  // Blocks the calling thread inside the wrapped host. A derived class that must let something go
  // during the wait has to do so around this call, and likewise around WaitWindowMessage and the
  // modal calls.
  Message WaitMessage() override { return host_.WaitMessage(); }
  std::optional<Message> TakeMessage() override { return host_.TakeMessage(); }
  Message WaitWindowMessage(WindowId id) override { return host_.WaitWindowMessage(id); }
  void PostMessage(const Message& message) override { host_.PostMessage(message); }
  void PostQuit(int exit_code) override { host_.PostQuit(exit_code); }
  // The named parameter is an lvalue, so without the move the function and all it captured would
  // be copied.
  void SetModalWork(std::function<int()> work) override { host_.SetModalWork(std::move(work)); }
  std::optional<Message> TakeMessageOf(std::span<const MessageType> types) override {
    return host_.TakeMessageOf(types);
  }
  void WatchSocket(WindowId id, int socket) override { host_.WatchSocket(id, socket); }
  void UnwatchSocket(int socket) override { host_.UnwatchSocket(socket); }
  SystemMetrics Metrics() const override { return host_.Metrics(); }
  void ShowSplash(const Surface& picture, Point at) override { host_.ShowSplash(picture, at); }

 protected:
  // Protected so that overrides in derived classes can reach the wrapped host directly. As a
  // reference it cannot be pointed at another host later.
  Host& host_;
};

}  // namespace orvolt
