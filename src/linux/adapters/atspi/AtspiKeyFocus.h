#pragma once
// Where the keyboard focus is, where the display does not say (Wayland): this application when
// one of its windows is active, else the application whose window the accessibility bus
// reports active. Any thread: the question hops to the main thread and waits at most a second.
#include <functional>
#include <optional>

#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"
#include "platform/InputSynth.h"

namespace zuroru::adapters {

class AtspiKeyFocus {
  public:
    // `selfActive` (main thread): whether one of this application's windows is active.
    AtspiKeyFocus(base::MainQueue& main, AtspiAccessibility& atspi,
                  std::function<bool()> selfActive)
        : main_(main), atspi_(atspi), selfActive_(std::move(selfActive)) {}

    // The process holding the focus (the window is not known: 0).
    std::optional<platform::KeyFocus> now();

  private:
    base::MainQueue& main_;
    AtspiAccessibility& atspi_;
    std::function<bool()> selfActive_;
};

}  // namespace zuroru::adapters
