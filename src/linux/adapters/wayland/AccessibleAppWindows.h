#pragma once
// The catalog's windows on Wayland: one entry per application on the accessibility bus (its
// id the process id), told apart by its accessible name and its process (/proc: the launcher's
// desktop file, the executable); a process's windows are the ones the person shared.
#include <map>
#include <string>

#include "linux/adapters/atspi/AtspiApplications.h"
#include "linux/adapters/glib/AppWindowSource.h"
#include "linux/adapters/wayland/SharedWindows.h"

namespace zuroru::adapters {

class AccessibleAppWindows : public AppWindowSource {
  public:
    AccessibleAppWindows(AtspiApplications& apps, SharedWindows& shared)
        : apps_(apps), shared_(shared) {}

    std::optional<std::vector<platform::WindowInfo>> list() override;
    DesktopWorkspace::WindowFacts facts(uint64_t id) override;
    std::vector<uint64_t> windowsOf(int64_t pid) override { return shared_.windowsOf(pid); }

  private:
    AtspiApplications& apps_;
    SharedWindows& shared_;
    std::map<int64_t, std::string> names_;  // pid -> accessible name, from the last list
};

}  // namespace zuroru::adapters
