// The host as the main thread uses it from start-up on: no modal wait holds the state lock.
// A dialog, message box or file dialog, and the wait of a modal loop inside a window procedure,
// let go of the lock while the person decides, so the link thread keeps pinging, recording and
// sending; a dialog's reports to its model (an edit, a button, OK) take the lock back for the
// moment the model reads or stores the settings. The dialog's values still apply only at OK.
// While it lives, the desktop's modals keep doing the main thread's work (ServeWhileModal).
#pragma once

#include "platform/forwarding_host.h"

namespace orvolt {

struct Program;

class MainThreadHost final : public ForwardingHost {
 public:
  MainThreadHost(Program& program, Host& desktop);
  ~MainThreadHost() override;
  MainThreadHost(const MainThreadHost&) = delete;
  MainThreadHost& operator=(const MainThreadHost&) = delete;

  int RunDialog(WindowId owner, DialogSource& dialog) override;
  void ShowMessage(WindowId owner, std::string_view text, std::string_view caption,
                   MessageIcon icon) override;
  std::vector<std::string> OpenFileDialog(WindowId owner, const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(WindowId owner, const FileDialogRequest& request) override;
  Message WaitMessage() override;
  Message WaitWindowMessage(WindowId id) override;

 private:
  Program& program_;
};

}  // namespace orvolt
