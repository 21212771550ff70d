#include "linux/adapters/atspi/AtspiApplications.h"

#include <atspi/atspi.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/atspi/AtspiElement.h"

namespace zuroru::adapters {

namespace {

std::string nameOf(AtspiAccessible* accessible) {
    GErrorHolder error;
    return GChars{atspi_accessible_get_name(accessible, error.out())}.str();
}

AccessibleTopLevel topLevel(AtspiAccessible* window) {
    AccessibleTopLevel w;
    w.title = nameOf(window);
    if (GRef<AtspiStateSet> states{atspi_accessible_get_state_set(window)}) {
        w.active = atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
        w.showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
    }
    if (GRef<AtspiComponent> component{atspi_accessible_get_component_iface(window)}) {
        if (AtspiPoint* size = atspi_component_get_size(component.get(), nullptr)) {
            w.w = size->x;
            w.h = size->y;
            g_free(size);
        }
    }
    return w;
}

// This process's own windows, from GTK: asking our own accessibility tree from the main thread
// would wait for an answer only this thread can give.
std::optional<AccessibleApp> ownApp() {
    AccessibleApp own{int64_t(getpid()), g_get_prgname() ? g_get_prgname() : "", {}};
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        int w = 0, h = 0;
        gtk_window_get_size(window, &w, &h);
        const char* title = gtk_window_get_title(window);
        own.windows.push_back(
            {title ? title : "", double(w), double(h), bool(gtk_window_is_active(window)), true});
    }
    g_list_free(toplevels);
    if (own.windows.empty()) return std::nullopt;
    return own;
}

}  // namespace

bool AccessibleApp::active() const {
    for (const auto& w : windows)
        if (w.active) return true;
    return false;
}

std::vector<AccessibleApp> AtspiApplications::read() {
    std::vector<AccessibleApp> apps;
    if (!atspi_.isTrusted()) return apps;
    GRef<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) return apps;
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        GRef<AtspiAccessible> app{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!app) continue;
        const guint pid = atspi_accessible_get_process_id(app.get(), nullptr);
        if (pid == 0 || pid_t(pid) == getpid()) continue;
        AccessibleApp entry{int64_t(pid), nameOf(app.get()), {}};
        const gint windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (gint j = 0; j < windows; ++j)
            if (GRef<AtspiAccessible> w{atspi_accessible_get_child_at_index(app.get(), j, nullptr)})
                entry.windows.push_back(topLevel(w.get()));
        apps.push_back(std::move(entry));
    }
    if (auto own = ownApp()) apps.push_back(std::move(*own));
    return apps;
}

std::vector<AccessibleApp> AtspiApplications::list() {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (now - keptAt_ < kKeep) return kept_;
    }
    // Not under the lock: the main thread may ask too while this thread waits for it.
    auto apps =
        main_.callUntil<std::vector<AccessibleApp>>({}, kAtspiMainWait, [this] { return read(); });
    if (!apps) return {};
    std::lock_guard lock(mutex_);
    kept_ = *apps;
    keptAt_ = now;
    return kept_;
}

std::optional<AccessibleApp> AtspiApplications::active() {
    for (auto& app : list())
        if (app.active()) return app;
    return std::nullopt;
}

}  // namespace zuroru::adapters
