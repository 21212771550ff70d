#pragma once
// The local route "/macapp?do=...": its operations as one table (name, the consent each needs,
// the permission it needs, its handler), the person's consent per app, and the answer record,
// the only place the route's JSON is made.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktopapps/AppLauncher.h"
#include "desktopapps/AppLibrary.h"
#include "desktopapps/AppWindows.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/KeyboardInput.h"
#include "desktopapps/PointerInput.h"
#include "desktopapps/RouteQuery.h"
#include "desktopapps/RouteRequests.h"

namespace zuroru {

class RouteDispatcher {
  public:
    using json = nlohmann::json;

    // The route's answer: an HTTP status and the answer record.
    struct Routed {
        int status = 200;
        json body;
    };
    // What an operation needs of the desktop's permissions to be answered here.
    enum class Permission { none, capture, input /* capture and accessibility */ };
    struct Operation {
        std::string_view name;
        // What the person must have allowed for the request's app; none: it reaches no app.
        std::optional<platform::AppAccess> consent;
        Permission permission;
        json (RouteDispatcher::*handle)(const Query&);
    };
    static const std::vector<Operation>& operations();
    static const Operation* operation(std::string_view name);

    struct Parts {
        AppLibrary& library;
        AppWindows& windows;
        AppLauncher& launcher;
        PointerInput& pointer;
        KeyboardInput& keyboard;
    };
    RouteDispatcher(HostContext& ctx, Parts parts) : ctx_(ctx), p_(parts) {}

    // Absent: not answered here (unknown operation, a permission or the consent missing), and
    // the page then asks the service.
    std::optional<Routed> route(const Query& query);

    // The route's answer to a malformed request: 400 with the reason.
    static Routed badRequest(const std::string& reason);
    // The answer's message for a state, in the platform's words.
    static const std::map<std::string, std::string>& messages();
    json answer(const std::string& state, const std::string& app, const json& extra) const;
    // The answer with a frame of the app's window (or why there is none) and `extra`.
    json frameAnswer(const FrameRequest& request, json extra);
    // The bridge's status record.
    json status();
    // The screen state, with the permissions of `app` ("": whether any app is allowed).
    json screenState(const std::string& app = "");
    static std::string screenWord(const json& s);

  private:
    json state(const Query& q);
    json windows(const Query& q);
    json launch(const Query& q);
    json quit(const Query& q);
    json frame(const Query& q);
    json click(const Query& q);
    json scroll(const Query& q);
    json type(const Query& q);
    json key(const Query& q);
    // Runs one input operation and answers with a frame taken after it settled.
    json inputAnswer(const Query& q, InputMode mode, std::chrono::milliseconds settle,
                     const std::string& defaultVia, const std::function<InputDone()>& operate);

    // The app a request reaches, for its consent: "app", or the library file a launch by path
    // leads to; "" when the request is malformed (it is then refused as such).
    std::string consentApp(const Query& query, std::string_view op);
    // Whether the person allowed `access` to `app`; when not, asks them about an app that is
    // installed or running (never about a name that leads nowhere).
    bool consented(const std::string& app, platform::AppAccess access);
    bool allowed(const std::string& app, platform::AppAccess access) const;
    bool permitted(Permission permission);

    HostContext& ctx_;
    Parts p_;
};

}  // namespace zuroru
