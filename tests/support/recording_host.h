// A host without a screen that remembers every message box and title it was asked for: the
// headless host under the name the tests have always used.
#pragma once

#include "platform/headless_host.h"

namespace orvolt::test {

using ShownMessage = RecordedMessage;

class RecordingHost final : public HeadlessHost {};

}  // namespace orvolt::test
