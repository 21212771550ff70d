#pragma once
// The AT-SPI windows of an application, for the Mac app host's queue. libatspi belongs to the
// main thread here (the device agent uses it there too), so every call hops to it and waits at
// most a second; a main thread that is busy longer gives no answer rather than a blocked queue.
#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "linux/adapters/atspi/AtspiElement.h"
#include "platform/AccessibleWindows.h"

namespace zuroru::adapters {

class AtspiAccessibleWindows : public platform::AccessibleWindows {
  public:
    // `coords` window on Wayland, where clients know no screen positions.
    AtspiAccessibleWindows(base::MainQueue& mainQueue, AtspiAccessibility& atspi,
                           AtspiCoords coords = AtspiCoords::screen)
        : main_(mainQueue), atspi_(atspi), coords_(coords) {}
    std::vector<std::shared_ptr<platform::AccessibleWindow>> windowsOf(int64_t pid) override;
    bool windowRelative() const override { return coords_ == AtspiCoords::window; }

  private:
    base::MainQueue& main_;
    AtspiAccessibility& atspi_;
    AtspiCoords coords_;
};

}  // namespace zuroru::adapters
