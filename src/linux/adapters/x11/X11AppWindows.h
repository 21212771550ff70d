#pragma once
// The catalog's windows on X11: the managed windows of the desktop, as the host lists them.
#include "linux/adapters/glib/AppWindowSource.h"
#include "linux/adapters/x11/X11DesktopWindows.h"

namespace zuroru::adapters {

class X11AppWindows : public AppWindowSource {
  public:
    explicit X11AppWindows(X11DesktopWindows& windows) : windows_(windows) {}

    std::optional<std::vector<platform::WindowInfo>> list() override { return windows_.list(); }
    DesktopWorkspace::WindowFacts facts(uint64_t id) override {
        auto f = windows_.facts(id);
        return {f.pid, f.gtkApplicationID, f.wmInstance, f.wmClass};
    }
    std::vector<uint64_t> windowsOf(int64_t pid) override {
        std::vector<uint64_t> out;
        for (const auto& w : windows_.list().value_or(std::vector<platform::WindowInfo>{}))
            if (w.pid == pid) out.push_back(w.id);
        return out;
    }

  private:
    X11DesktopWindows& windows_;
};

}  // namespace zuroru::adapters
