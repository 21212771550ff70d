#pragma once
// The Mac app host as the application composes it for the session it runs in: the session's
// adapters from makeDesktopAppAdapters (GDK's display decides: the window manager's windows,
// XComposite capture and XTest input on X11; the shared windows, their streams and the
// remote-desktop portal on Wayland), an app library folder of the caller's and grants the
// person gave in an earlier run (allow()). The main queue is the GLib default main context of
// the thread that built it, as in the application; route() asks the host on its queue and
// iterates that context meanwhile, so the accessibility calls, the portal's requests and the
// desktop's answers are all served. Call it from the thread that built it. On Wayland a grant
// counts only while the person's share stands: the first request asks in the desktop's dialog.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "core/GdkBackends.h"
#include "desktopapps/AppGrants.h"
#include "desktopapps/DesktopAppConsent.h"
#include "desktopapps/MacAppHost.h"
#include "linux/adapters/atspi/AtspiAccessibleWindows.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "linux/adapters/gtk/GdkSession.h"
#include "linux/adapters/process/Proc.h"
#include "linux/compose/DesktopAppAdapters.h"
#include "platform/MemoryPreferences.h"

namespace zuroru::testsupport {

struct LiveDesktopAppHost {
    explicit LiveDesktopAppHost(std::string libraryDir) : library(std::move(libraryDir)) {
        session->start(host);
    }

    // The person allowed `app` to be seen and used in an earlier run.
    void allow(const std::string& app) {
        grants.record({app, "", platform::AppAccess::use, ""}, "");
    }
    bool wayland() const { return adapters::gdkDisplayIsWayland(); }
    platform::InputSynth& input() { return *session->input(); }

    // `work` run on the host's queue (where the route calls the adapters), this thread serving
    // the main context meanwhile; its result.
    template <class Work>
    auto onQueue(Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto answer = task.get_future();
        host.queue().post([&task] { task(); });
        do {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        } while (answer.wait_for(std::chrono::microseconds(20)) != std::future_status::ready);
        return answer.get();
    }
    // The route's answer; nothing when it declined (the page would go to the service).
    std::optional<MacAppHost::Routed> route(const std::string& path) {
        return onQueue([&] { return host.route(path); });
    }

    std::string library;
    // GDK's display first: it tells the session, as in the application.
    bool gtkReady = [] {
        gdk_set_allowed_backends(
            allowedGdkBackends(std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND")).c_str());
        return gtk_init_check(nullptr, nullptr);
    }();
    base::SteadyClock clock;
    adapters::GlibMainQueue mainQueue;
    adapters::ChildGroups children;
    adapters::ProcRunner processes{children};
    adapters::AtspiAccessibility atspi;
    std::unique_ptr<DesktopAppAdapters> session =
        makeDesktopAppAdapters({.mainQueue = mainQueue,
                                .clock = clock,
                                .processes = processes,
                                .accessibility = atspi,
                                .displayName = "Vesk AI",
                                .ownAppID = "ai.vesk.Own"});
    adapters::AtspiAccessibleWindows accessible{mainQueue, atspi,
                                                session->accessibilityWindowRelative()
                                                    ? adapters::AtspiCoords::window
                                                    : adapters::AtspiCoords::screen};
    platform::MemoryPreferences preferences;
    base::NotificationCenter notifications;
    AppGrants grants{preferences};
    DesktopAppConsent consent{{.grants = grants,
                               .asker = session->consentAsker(),
                               .mainQueue = mainQueue,
                               .notifications = notifications}};
    MacAppHost host{{.windows = session->windows(),
                     .capture = session->capture(),
                     .codec = session->codec(),
                     .catalog = session->catalog(),
                     .screen = session->screen(),
                     .accessible = accessible,
                     .preferences = preferences,
                     .clock = clock,
                     .mainQueue = mainQueue,
                     .activateSelf = [] {},
                     .selfInFullScreen = [] { return false; },
                     .input = session->input(),
                     .consent = &consent},
                    {.queueLabel = "test.mac.macapps",
                     .libraryDir = library,
                     .appVersion = "1.0",
                     .displayName = "Vesk AI",
                     .ownAppID = "ai.vesk.Own"}};
};

}  // namespace zuroru::testsupport
