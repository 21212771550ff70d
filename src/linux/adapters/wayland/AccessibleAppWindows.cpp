#include "linux/adapters/wayland/AccessibleAppWindows.h"

namespace zuroru::adapters {

std::optional<std::vector<platform::WindowInfo>> AccessibleAppWindows::list() {
    std::vector<platform::WindowInfo> out;
    names_.clear();
    for (const auto& app : apps_.list()) {
        if (names_.contains(app.pid)) continue;
        names_[app.pid] = app.name;
        platform::WindowInfo w;
        w.id = uint64_t(app.pid);
        w.pid = app.pid;
        w.title = app.name;
        w.onscreen = true;
        out.push_back(std::move(w));
    }
    return out;
}

DesktopWorkspace::WindowFacts AccessibleAppWindows::facts(uint64_t id) {
    const int64_t pid = int64_t(id);
    auto name = names_.find(pid);
    const std::string accessibleName = name != names_.end() ? name->second : "";
    // A GTK app's accessible name is its program name: it stands where X11 has WM_CLASS.
    return {pid, "", accessibleName, accessibleName};
}

}  // namespace zuroru::adapters
