#pragma once
// The applications on the accessibility bus and their top-level windows: where the display
// server names no other application's windows (Wayland), this is what tells which apps run,
// which of them is in front (the one whose window has the active state) and their windows'
// titles. libatspi belongs to the main thread: from another thread each call hops to it and
// waits at most a second. This process's own windows come from GTK instead (it would answer
// its own call only after the time-out); its users leave it out where the page must not reach
// it. The answer is kept for half a second, since every frame asks.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/MainQueue.h"
#include "linux/adapters/atspi/AtspiAccessibility.h"

namespace zuroru::adapters {

struct AccessibleTopLevel {
    std::string title;
    double w = 0, h = 0;   // size in points; 0 when unread
    bool active = false;   // it has the keyboard focus
    bool showing = false;  // mapped and shown
};

struct AccessibleApp {
    int64_t pid = 0;
    std::string name;  // the application's accessible name (a GTK app's program name)
    std::vector<AccessibleTopLevel> windows;
    bool active() const;
};

class AtspiApplications {
  public:
    AtspiApplications(base::MainQueue& mainQueue, AtspiAccessibility& atspi)
        : main_(mainQueue), atspi_(atspi) {}

    // Any thread.
    std::vector<AccessibleApp> list();
    // The application one of whose windows is active; absent when none is.
    std::optional<AccessibleApp> active();

  private:
    std::vector<AccessibleApp> read();  // main thread

    static constexpr auto kKeep = std::chrono::milliseconds(500);
    base::MainQueue& main_;
    AtspiAccessibility& atspi_;
    std::mutex mutex_;
    std::vector<AccessibleApp> kept_;  // guarded by mutex_
    std::chrono::steady_clock::time_point keptAt_{};
};

}  // namespace zuroru::adapters
