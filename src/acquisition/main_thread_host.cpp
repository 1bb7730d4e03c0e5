/*
 * Wraps the desktop host so that each blocking call runs with the program's state lock released
 * for the length of the call. Dialogs need one step more: their model works on program state, so
 * it is passed on inside a LockedDialog that takes the lock again for each event.
 */
#include "acquisition/main_thread_host.h"

#include <mutex>

#include "acquisition/startup.h"
#include "program.h"

namespace orvolt {

namespace {

// The dialog model as the desktop sees it while the state lock is let go: every report runs
// under the lock, since the model's logic reads and stores program state.
class LockedDialog final : public DialogSource {
 public:
  LockedDialog(DialogSource& dialog, OwnedMutex& mutex) : dialog_(dialog), mutex_(mutex) {}

  std::string Caption() const override { return dialog_.Caption(); }
  Size ClientSize() const override { return dialog_.ClientSize(); }
  std::optional<Point> Position() const override { return dialog_.Position(); }
  std::vector<DialogControl> Controls() const override { return dialog_.Controls(); }
  int Revision() const override { return dialog_.Revision(); }
  std::optional<int> Result() const override { return dialog_.Result(); }
  void Notify(const DialogEvent& event) override {
    // The lock is taken only if this thread doesn't hold it already, so an event raised while the
    // lock is held doesn't try to lock it twice. A lock taken here is released on return; one held
    // before stays held.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!mutex_.HeldByThisThread()) lock.lock();
    dialog_.Notify(event);
  }

 private:
  DialogSource& dialog_;
  OwnedMutex& mutex_;
};

}  // namespace

MainThreadHost::MainThreadHost(Program& program, Host& desktop) : ForwardingHost(desktop), program_(program) {
  desktop.SetModalWork([this] { return ServeWhileModal(program_, *this); });
}

MainThreadHost::~MainThreadHost() {
  // The stored callback captures this, so it is replaced with an empty one before the object goes
  // away. The desktop host must therefore outlive this object.
  host_.SetModalWork({});
}

int MainThreadHost::RunDialog(WindowId owner, DialogSource& dialog) {
  LockedDialog locked(dialog, program_.state_mutex);
  // Declared after the wrapper and destroyed before it, so the wrapper exists for the whole
  // unlocked wait.
  UnlockWhileWaiting unlocked(program_.state_mutex);
  return host_.RunDialog(owner, locked);
}

void MainThreadHost::ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                                 MessageIcon icon) {
  UnlockWhileWaiting unlocked(program_.state_mutex);
  host_.ShowMessage(owner, text, caption, icon);
}

std::vector<std::string> MainThreadHost::OpenFileDialog(WindowId owner, const FileDialogRequest& request) {
  UnlockWhileWaiting unlocked(program_.state_mutex);
  return host_.OpenFileDialog(owner, request);
}

std::optional<std::string> MainThreadHost::SaveFileDialog(WindowId owner, const FileDialogRequest& request) {
  UnlockWhileWaiting unlocked(program_.state_mutex);
  return host_.SaveFileDialog(owner, request);
}

Message MainThreadHost::WaitMessage() {
  UnlockWhileWaiting unlocked(program_.state_mutex);
  return host_.WaitMessage();
}

Message MainThreadHost::WaitWindowMessage(WindowId id) {
  UnlockWhileWaiting unlocked(program_.state_mutex);
  return host_.WaitWindowMessage(id);
}

}  // namespace orvolt
