#include "linux/adapters/wayland/SharedWindows.h"

#include <cmath>

namespace zuroru::adapters {

std::string sharedWindowTitle(const AccessibleApp& app, double w, double h) {
    const AccessibleTopLevel* only = nullptr;
    size_t shown = 0;
    for (const auto& window : app.windows) {
        if (!window.showing) continue;
        if (std::abs(window.w - w) <= 2 && std::abs(window.h - h) <= 2) return window.title;
        only = &window;
        ++shown;
    }
    return shown == 1 ? only->title : "";
}

std::optional<std::vector<platform::WindowInfo>> SharedWindows::list() {
    std::vector<platform::WindowInfo> out;
    const auto entries = s_.shares.all();
    if (entries.empty()) return out;
    const auto accessible = s_.apps.list();
    for (const auto& entry : entries) {
        if (!entry.share || entry.share->ended()) continue;
        const int64_t pid = s_.instanceOf(entry.app);
        const AccessibleApp* app = nullptr;
        for (const auto& a : accessible)
            if (a.pid == pid) app = &a;
        for (const auto& stream : entry.share->streams()) {
            platform::WindowInfo w;
            w.id = stream.node;
            w.pid = pid;
            // The newest frame tells the window's size. The portal's may be the monitor's
            // (GNOME's for a window), so a stream without a frame yet is no window to show:
            // it has neither a true size nor a picture (the first comes within moments).
            auto size = entry.share->frameSize(stream.node);
            if (!size) continue;
            w.w = size->first;
            w.h = size->second;
            w.onscreen = true;
            w.title = app ? sharedWindowTitle(*app, w.w, w.h) : "";
            if (w.title.empty()) w.title = s_.nameOf(entry.app);
            out.push_back(std::move(w));
        }
    }
    return out;
}

std::optional<uint64_t> SharedWindows::activeWindow() {
    auto front = s_.apps.active();
    if (!front) return std::nullopt;
    for (const auto& w : list().value_or(std::vector<platform::WindowInfo>{}))
        if (w.pid == front->pid) return w.id;
    return std::nullopt;
}

bool SharedWindows::activate(uint64_t id) {
    auto entry = s_.shares.byNode(uint32_t(id));
    return entry && s_.activate(entry->app);
}

std::vector<uint64_t> SharedWindows::windowsOf(int64_t pid) {
    std::vector<uint64_t> out;
    for (const auto& w : list().value_or(std::vector<platform::WindowInfo>{}))
        if (w.pid == pid) out.push_back(w.id);
    return out;
}

}  // namespace zuroru::adapters
