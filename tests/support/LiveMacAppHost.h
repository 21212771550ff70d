#pragma once
// The Mac app host on the real adapters of this display (a private X connection, XComposite
// and MIT-SHM capture, XTest input, AT-SPI), with an app library folder of the caller's. The
// accessibility calls run in line on the thread that built it (its main queue is never
// drained), so call the host from that thread. The person allowed the apps the tests drive
// ("zterm", "zclock") in an earlier run; no question is ever answered. The route runs on the
// host's queue: route() asks it there and serves the main queue meanwhile. The host as the
// application composes it for either session is LiveDesktopAppHost.h.
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/ManualMainQueue.h"
#include "desktopapps/MacAppHost.h"
#include "linux/adapters/atspi/AtspiAccessibleWindows.h"
#include "linux/adapters/glib/DesktopAppCatalog.h"
#include "linux/adapters/process/Proc.h"
#include "linux/adapters/x11/X11AppWindows.h"
#include "linux/adapters/x11/X11DesktopWindows.h"
#include "linux/adapters/x11/X11InputSynth.h"
#include "linux/adapters/x11/X11ScreenState.h"
#include "linux/adapters/x11/X11WindowCapture.h"
#include "platform/MemoryPreferences.h"

namespace zuroru::testsupport {

struct LiveMacAppHost {
    explicit LiveMacAppHost(std::string libraryDir) : library(std::move(libraryDir)) {}

    std::string library;
    adapters::XcbDisplay xcb;
    adapters::X11DesktopWindows windows{xcb};
    adapters::PixmanJpegCodec codec;
    adapters::ChildGroups children;
    adapters::ProcRunner processes{children};
    adapters::X11WindowCapture capture{xcb, processes, codec};
    adapters::X11AppWindows appWindows{windows};
    adapters::DesktopAppCatalog catalog{appWindows};
    adapters::X11ScreenState screen{xcb, windows};
    base::SteadyClock clock;
    adapters::X11InputSynth input{xcb, clock};
    base::ManualMainQueue mainQueue{&clock};
    adapters::AtspiAccessibility atspi;
    adapters::AtspiAccessibleWindows accessible{mainQueue, atspi};
    platform::MemoryPreferences preferences;
    struct SilentAsker : platform::ConsentAsker {
        void ask(const platform::ConsentQuestion&,
                 std::function<void(const platform::ConsentAnswer&)>) override {}
    } asker;
    base::NotificationCenter notifications;
    AppGrants grants{preferences};
    DesktopAppConsent consent{{grants, asker, mainQueue, notifications}};
    bool allowedAsBefore = [this] {
        for (const char* app : {"zterm", "zclock"}) allow(app);
        return true;
    }();
    // The person allowed `app` in an earlier run.
    void allow(const std::string& app) {
        grants.record({app, "", platform::AppAccess::use, ""}, "");
    }
    MacAppHost host{{windows, capture, codec, catalog, screen, accessible, preferences, clock,
                     mainQueue, [] {}, [] { return false; }, &input, &consent},
                    {"test.mac.macapps", library, "1.0", "Vesk AI", "ai.vesk.Own"}};

    std::optional<MacAppHost::Routed> route(const std::string& path) {
        std::packaged_task<std::optional<MacAppHost::Routed>()> task(
            [&] { return host.route(path); });
        auto answer = task.get_future();
        host.queue().post([&task] { task(); });
        // Accessibility calls hop to the main thread: served here while the route works.
        while (answer.wait_for(std::chrono::microseconds(20)) != std::future_status::ready)
            mainQueue.drain();
        mainQueue.drain();
        return answer.get();
    }
};

}  // namespace zuroru::testsupport
