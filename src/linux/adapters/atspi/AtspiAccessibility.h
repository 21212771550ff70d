#pragma once
// Accessibility through AT-SPI 2. "Trusted" means the accessibility bus answers: on Linux no
// permission is asked. Main thread only.
#include "platform/Accessibility.h"

namespace zuroru::adapters {

class AtspiAccessibility : public platform::Accessibility {
  public:
    bool isTrusted() override;
    std::optional<std::string> focusedWindowTitle(int64_t pid) override;
    // The process of the other application whose window is active (has the keyboard focus);
    // absent when none is, or the bus cannot tell.
    std::optional<int64_t> activeProcess();

  private:
    int state_ = 0;  // 0 not tried, 1 ready, -1 unavailable
};

}  // namespace zuroru::adapters
