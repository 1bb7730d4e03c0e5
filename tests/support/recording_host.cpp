#include "support/recording_host.h"

namespace orvolt::test {

void RecordingHost::ShowMessage(WindowId owner, std::string_view text, std::string_view caption, MessageIcon icon) {
  messages.push_back({owner, std::string(text), std::string(caption), icon});
}

void RecordingHost::SetWindowTitle(WindowId window, std::string_view title) {
  titles.emplace_back(window, std::string(title));
}

}  // namespace orvolt::test
