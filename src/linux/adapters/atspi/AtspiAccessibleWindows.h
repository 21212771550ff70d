#pragma once
// The AT-SPI windows of an application, for the Mac app host's queue. libatspi belongs to the
// main thread here (the device agent uses it there too), so every call hops to it and waits at
// most a second; a main thread that is busy longer gives no answer rather than a blocked queue.
#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "platform/AccessibleWindows.h"

namespace zuroru::adapters {

class AtspiAccessibleWindows : public platform::AccessibleWindows {
  public:
    AtspiAccessibleWindows(base::MainQueue& mainQueue, AtspiAccessibility& atspi)
        : main_(mainQueue), atspi_(atspi) {}
    std::vector<std::shared_ptr<platform::AccessibleWindow>> windowsOf(int64_t pid) override;

  private:
    base::MainQueue& main_;
    AtspiAccessibility& atspi_;
};

}  // namespace zuroru::adapters
