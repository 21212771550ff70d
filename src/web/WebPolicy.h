#pragma once
// The decisions of the chat web view, as plain functions: what a navigation, a response and a
// new-window request lead to, what counts as the start of a sign-in, which media requests are
// granted, how a confirm dialog is labelled, how a load failure is shown and how downloads are
// named. The WebKit glue only carries out what these answer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Url.h"

namespace zuroru {

class AppConfig;

namespace WebPolicy {

// The host whose pages are the identity provider's sign-in (a sign-in start wherever it is).
inline constexpr const char* identityProviderHost = "accounts.vesk.ai";

// The frame a navigation loads into. WebKitGTK tells the frame only when the response arrives,
// so navigation actions are first decided with `unknown` and, where the frame matters, again
// with the response.
enum class Frame { main, sub, unknown };

struct Navigation {
    std::optional<std::string> url;  // absent: the request has no URL
    bool asksDownload = false;
    Frame frame = Frame::unknown;
};

struct Decision {
    enum class Kind {
        allow,
        cancel,
        download,
        handToSignInManager,  // a link of the application's scheme: AuthManager::handleOpenURL
        startSignIn,          // AuthManager::signIn, then cancel
        openExternally,       // the system's default handler, then cancel
        decideWithResponse,   // allow for now; the frame decides when the response arrives
    };
    Kind kind = Kind::allow;
    std::string logLine;  // written when not empty (refusals)

    bool operator==(const Decision&) const = default;
};

// The navigation policy (sign-in starts, outside links and refused schemes).
Decision navigation(const AppConfig& config, const Navigation& action);

// The response policy: a main-frame response first goes through the navigation policy of its
// URL (the frame is known now); then whatever the web view cannot show is downloaded.
Decision response(const AppConfig& config, const std::string& url, bool isMainFrame,
                  bool canShowMimeType);

// True for the identity provider's pages, the service's sign-in start and its sign-in page.
bool isSignInStart(const AppConfig& config, const base::Url& url);

// What a request for a new window leads to; a new web view is never made.
struct NewWindow {
    enum class Kind { nothing, startSignIn, loadHere, openExternally };
    Kind kind = Kind::nothing;
    std::string logLine;

    bool operator==(const NewWindow&) const = default;
};
NewWindow newWindow(const AppConfig& config, const std::optional<std::string>& url);

// Camera and microphone. WebKitGTK names no requesting document, and its permissions policy
// keeps cross-origin frames from asking unless the main frame lets them: so a request is
// judged by the main frame's committed document. Granted without asking when that is a page
// of the service's own hosts (the base host or a subdomain, over http or https); refused
// otherwise, since who asks cannot be named to the user.
enum class MediaAnswer { grant, refuse };
MediaAnswer mediaPermission(const AppConfig& config, std::string_view mainDocument);

// True when a cookie of this domain may carry the session: a host-only cookie (its domain
// without a leading dot) of exactly the base host, case aside. A domain cookie or a
// subdomain's could have been set by any host under the service's domain.
bool isBaseHostCookie(const AppConfig& config, std::string_view domain);

// A page address as the logs show it: origin and path, never the user part, query or
// fragment (they can carry tokens); a data: address shows only its scheme.
std::string addressForLog(std::string_view address);

// The buttons of a script confirm dialog.
struct ConfirmButtons {
    std::string first;  // "Delete" or "OK"; the answer is true exactly for this one
    std::string second = "Cancel";
    bool destructive = false;  // warning style, first button marked destructive
};
ConfirmButtons confirmButtons(std::string_view message);

// A failed load that is shown (not a cancellation or an interrupted frame load).
bool isSilentLoadError(std::string_view domain, int code);
std::string loadErrorText(std::string_view displayName, std::string_view description);

// The file name a download is offered under: the suggested name reduced to a plain file name
// (no folders, no "." or "..", no control characters), else "download"; a name that would be
// hidden (a leading ".") gets "download" in front.
std::string downloadBaseName(std::string_view suggested);
// The n-th candidate for a name (n = 1: the name itself; n >= 2: "stem n.ext").
std::string downloadCandidate(const std::string& name, int n);

}  // namespace WebPolicy

}  // namespace zuroru
