#pragma once
// The desktop-app host: the local route "/macapp?do=..." that the page's in-page desktop
// fetches, answered inside the application. It owns the parts that do the work (the app
// library, launching and quitting, windows and frames, pointer and keyboard input, the route's
// dispatcher) and the serial queue they run on, one request at a time, so that their memories
// need no locks.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/SerialQueue.h"
#include "desktopapps/AppLauncher.h"
#include "desktopapps/AppLibrary.h"
#include "desktopapps/AppWindows.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/InputTargeting.h"
#include "desktopapps/KeyboardInput.h"
#include "desktopapps/PointerInput.h"
#include "desktopapps/RouteDispatcher.h"
#include "desktopapps/RouteQuery.h"

namespace zuroru {

class MacAppHost {
  public:
    using json = nlohmann::json;
    using Services = HostServices;
    using Settings = HostSettings;
    using Routed = RouteDispatcher::Routed;
    using Window = AppWindow;

    static constexpr const char* inputModeKey = HostContext::inputModeKey;
    static constexpr const char* notAnInput = HostContext::notAnInput;

    MacAppHost(Services services, Settings settings);
    ~MacAppHost();
    MacAppHost(const MacAppHost&) = delete;
    MacAppHost& operator=(const MacAppHost&) = delete;

    base::SerialQueue& queue() { return queue_; }

    static bool isAppName(std::string_view text) { return AppLibrary::isAppName(text); }
    static Routed badRequest(const std::string& reason) {
        return RouteDispatcher::badRequest(reason);
    }
    static const std::map<std::string, std::string>& messages() {
        return RouteDispatcher::messages();
    }

    // The route; on queue() only.
    std::optional<Routed> route(std::string_view path);
    std::optional<Routed> route(const Query& query);
    // The bridge's status record (any thread: it reads the consent and the preferences).
    json status() { return dispatcher_.status(); }
    // At start (any thread): the grants of running apps that an earlier run's share stood for
    // are restored (on the host's queue it finds which apps run, then the main thread asks).
    void restoreGrants();
    // "inside" or "front", as the person chose in the tray.
    std::string inputMode() const { return word(ctx_.inputMode()); }
    const std::string& libraryDir() const { return ctx_.settings.libraryDir; }

    // The parts, for the bridge (on queue()) and for tests.
    AppLibrary& library() { return library_; }
    AppWindows& windows() { return windows_; }
    AppLauncher& launcher() { return launcher_; }
    PointerInput& pointer() { return pointer_; }
    KeyboardInput& keyboard() { return keyboard_; }
    InputTargeting& targeting() { return targeting_; }
    RouteDispatcher& dispatcher() { return dispatcher_; }

    // How many entries the per-app and per-window memories hold (they stay bounded).
    size_t remembered() const { return windows_.remembered() + library_.remembered(); }

  private:
    // Captures ahead the windows that changed (on queue()).
    void captureChanged();

    HostContext ctx_;
    AppLibrary library_{ctx_};
    AppWindows windows_{ctx_, library_};
    AppLauncher launcher_{ctx_, library_, windows_};
    InputTargeting targeting_{ctx_};
    PointerInput pointer_{ctx_, windows_, targeting_};
    KeyboardInput keyboard_{ctx_, library_, windows_, targeting_};
    RouteDispatcher dispatcher_{ctx_, {library_, windows_, launcher_, pointer_, keyboard_}};
    std::mutex changedMutex_;
    std::set<uint64_t> changed_;  // windows that changed since the queue last took them
    base::SerialQueue queue_;     // last: its worker stops before the parts above go away
};

}  // namespace zuroru
