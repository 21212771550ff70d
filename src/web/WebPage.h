#pragma once
// What the web view controller needs of the web engine and of the view around it. The WebKitGTK
// glue implements it; unit tests use a fake. Everything is called on the main thread, and every
// completion runs later on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuroru {

struct Cookie {
    // `domain` as the cookie store keeps it: a leading "." marks a domain cookie (sent to every
    // subdomain too); without one the cookie is host-only, for that host alone.
    std::string name, value, domain, path = "/";
    std::optional<double> expires;  // seconds since 1970; absent: a session cookie
    bool secure = false;
    bool httpOnly = false;
    bool sameSiteLax = false;
};

// The outcome of a script run in the page: its value (as JSON) or an error.
struct ScriptResult {
    std::optional<nlohmann::json> value;  // absent: no result (undefined) or an error
    std::optional<std::string> error;
};

class WebPage {
  public:
    using Done = std::function<void()>;
    using ScriptDone = std::function<void(const ScriptResult&)>;
    virtual ~WebPage() = default;

    // Loads the URL (default cache policy, 30-second time-out).
    virtual void load(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual std::optional<std::string> currentURL() const = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;

    // Runs a script in the page; `done` (may be empty) gets its result.
    virtual void evaluate(const std::string& script, ScriptDone done) = 0;
    // Calls `body` as an asynchronous function in the page with named arguments.
    virtual void callAsync(const std::string& body, const nlohmann::json& arguments,
                           ScriptDone done) = 0;

    virtual void allCookies(std::function<void(std::vector<Cookie>)> done) = 0;
    virtual void setCookie(const Cookie& cookie, Done done) = 0;
    // Removes the website data of all types, or only cookies.
    virtual void clearWebsiteData(bool all, Done done) = 0;

    // The view: keyboard focus, tool tips, splash and error panel, links outside.
    virtual void focus() = 0;
    virtual void removeToolTips() = 0;
    virtual void nudgePointer() = 0;  // a synthetic pointer motion where the pointer is
    virtual bool hasWindow() const = 0;
    virtual void hideSplash(bool animated) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual void hideError() = 0;
    virtual void openExternally(const std::string& url) = 0;
};

}  // namespace zuroru
