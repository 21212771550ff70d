#include "linux/adapters/AtspiAccessibleWindows.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace zuroru::adapters {

namespace {

constexpr auto kMainWait = std::chrono::seconds(1);

// Runs `work` on the main thread and waits for its result at most kMainWait.
template <class T>
std::optional<T> onMain(base::MainQueue& main, std::function<T()> work) {
    if (main.isMainThread()) return work();
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto shared = std::make_shared<Shared>();
    main.post([shared, work] {
        T value = work();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(value);
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, kMainWait, [&] { return shared->result.has_value(); });
    return shared->result;
}

class Element : public platform::AccessibleWindow {
  public:
    Element(base::MainQueue& main, AtspiAccessible* accessible) : main_(main), a_(accessible) {}
    ~Element() override {
        main_.post([a = a_] { g_object_unref(a); });  // released where it was made
    }
    std::optional<platform::Rect> frame() override {
        auto r = onMain<std::optional<platform::Rect>>(main_, [a = a_] {
            std::optional<platform::Rect> rect;
            GError* error = nullptr;
            AtspiComponent* component = atspi_accessible_get_component_iface(a);
            if (!component) return rect;
            AtspiRect* extents =
                atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
            if (extents) {
                rect = platform::Rect{double(extents->x), double(extents->y),
                                      double(extents->width), double(extents->height)};
                g_free(extents);
            }
            g_clear_error(&error);
            g_object_unref(component);
            return rect;
        });
        return r.value_or(std::nullopt);
    }

  private:
    base::MainQueue& main_;
    AtspiAccessible* a_;
};

}  // namespace

std::vector<std::shared_ptr<platform::AccessibleWindow>> AtspiAccessibleWindows::windowsOf(
    int64_t pid) {
    using List = std::vector<AtspiAccessible*>;
    auto found = onMain<List>(main_, [this, pid] {
        List list;
        // This process answering its own synchronous call would block until the time-out.
        if (pid <= 0 || pid == getpid() || !atspi_.isTrusted()) return list;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return list;
        gint apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (atspi_accessible_get_process_id(app, nullptr) == guint(pid)) {
                AtspiAccessible* focused = nullptr;
                gint windows = atspi_accessible_get_child_count(app, nullptr);
                for (gint j = 0; j < windows; ++j) {
                    AtspiAccessible* w = atspi_accessible_get_child_at_index(app, j, nullptr);
                    if (!w) continue;
                    list.push_back(w);
                    AtspiStateSet* states = atspi_accessible_get_state_set(w);
                    if (states && !focused && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE))
                        focused = w;
                    if (states) g_object_unref(states);
                }
                // Then the focused (active) window again, as the candidates' order asks.
                if (focused) list.push_back(ATSPI_ACCESSIBLE(g_object_ref(focused)));
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return list;
    });
    std::vector<std::shared_ptr<platform::AccessibleWindow>> out;
    if (!found) return out;  // (a list the main thread makes after the wait is not released)
    for (AtspiAccessible* a : *found) out.push_back(std::make_shared<Element>(main_, a));
    return out;
}

}  // namespace zuroru::adapters
