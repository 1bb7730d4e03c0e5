// What the core asks of the desktop: windows, message boxes and the like. The Qt front end and the
// headless host implement it; the core never talks to a toolkit directly.
#pragma once

#include <string_view>

namespace orvolt {

using WindowId = int;
inline constexpr WindowId kMainWindow = 0;

enum class MessageIcon { None, Warning };

class Host {
 public:
  virtual ~Host() = default;
  // Modal: returns when the person at the screen has pressed OK.
  virtual void ShowMessage(WindowId owner, std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  virtual void SetWindowTitle(WindowId window, std::string_view title) = 0;
};

}  // namespace orvolt
