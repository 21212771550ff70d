#pragma once
// Accessibility through AT-SPI 2. "Trusted" means the accessibility bus answers: on Linux no
// permission is asked. Main thread only.
#include "platform/Accessibility.h"

namespace zuroru::adapters {

class AtspiAccessibility : public platform::Accessibility {
  public:
    bool isTrusted() override;
    std::optional<std::string> focusedWindowTitle(int64_t pid) override;

  private:
    int state_ = 0;  // 0 not tried, 1 ready, -1 unavailable
};

}  // namespace zuroru::adapters
