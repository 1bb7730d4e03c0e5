// A host without a screen that remembers every message box and title it was asked for.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace orvolt::test {

struct ShownMessage {
  WindowId owner;
  std::string text;
  std::string caption;
  MessageIcon icon;
};

class RecordingHost final : public Host {
 public:
  void ShowMessage(WindowId owner, std::string_view text, std::string_view caption, MessageIcon icon) override;
  void SetWindowTitle(WindowId window, std::string_view title) override;

  std::vector<ShownMessage> messages;
  std::vector<std::pair<WindowId, std::string>> titles;
};

}  // namespace orvolt::test
