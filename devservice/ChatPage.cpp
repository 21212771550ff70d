// The site's pages: the chat page (gate or chat), the sign-in page (/chat?app=mac&state=S),
// and the page's helpers: POST /page/session (sign the page in with a known token, or with a
// new one when none is given), DELETE /page/session, POST /page/event (the page reports what
// it did; recorded like every request).
#include "Areas.h"
#include "PageHtml.h"
#include "Service.h"
#include "Text.h"

namespace devservice {
namespace {

using nlohmann::json;

// Serves the pages and carries session tokens between the store and the browser. The chat page
// only checks the cookie's token, /page/session sets or clears that cookie, and the sign-in page
// instead puts a new token in a link with the app's own scheme. Nothing is kept here: tokens live
// in the store and are used under its lock. Setting and clearing share these attributes because a
// browser replaces a cookie only when name and path match.
const char* const kCookieAttributes = "; Path=/; HttpOnly; SameSite=Lax";

// Max-Age is in seconds: 2592000 / 86400 is 30 days.
std::string sessionCookie(const std::string& token) {
    return "vesk_session=" + token + kCookieAttributes + "; Max-Age=2592000";
}

// The token is created each time the page is shown, before either link is chosen. A missing state
// becomes empty text, and both links still carry the parameter.
Answer signInPage(Service& s, const Call& c) {
    const std::string state = c.query.count("state") ? c.query.at("state") : "";
    std::string token;
    {
        auto lock = s.store().lock();
        token = s.store().newToken();
    }
    const std::string base = s.scheme() + "://auth?";
    const std::string ok =
        base + "token=" + percentEncode(token) + "&state=" + percentEncode(state);
    const std::string err = base + "error=access_denied&state=" + percentEncode(state);
    // Two layers of escaping: the values were percent-encoded for the URL, and the whole link,
    // with its & separators, is now escaped for the HTML.
    return Answer::html(signInPageHtml(htmlEscape(ok), htmlEscape(err)));
}

void install(Service& s) {
    s.page("GET", "/", [](const Call&) {
        return Answer::raw(302, "", "text/plain").header("Location", "/chat");
    });
    s.page("GET", "/favicon.ico", [](const Call&) { return Answer::raw(204, "", "image/x-icon"); });

    s.page("GET", "/chat", [&s](const Call& c) {
        const auto app = c.query.find("app");
        if (app != c.query.end() && (app->second == "mac" || app->second == "ios"))
            return signInPage(s, c);
        bool signedIn = false;
        {
            auto lock = s.store().lock();
            signedIn = !c.token.empty() && s.store().validToken(c.token);
        }
        // The same address shows the gate or the chat depending on the cookie, so a stored copy
        // could show the wrong one after signing in or out.
        return Answer::html(chatPageHtml(signedIn)).header("Cache-Control", "no-store");
    });

    s.page("POST", "/page/session", [&s](const Call& c) {
        if (!c.body.is_object()) return Answer::error(400, "the body must be a JSON object");
        auto lock = s.store().lock();
        std::string token;
        // The key's presence decides, not its value: a null token gets 401, not a new session.
        if (c.body.contains("token")) {
            if (!c.body["token"].is_string() || !s.store().validToken(c.body["token"]))
                return Answer::error(401, "that session is not known");
            token = c.body["token"].get<std::string>();
        } else {
            token = s.store().newToken();
        }
        return Answer::ok({{"ok", true}}).header("Set-Cookie", sessionCookie(token));
    });
    // Only the browser's cookie goes. The token stays valid in the store, unlike after
    // /auth/logout.
    s.page("DELETE", "/page/session", [](const Call&) {
        return Answer::ok({{"ok", true}})
            .header("Set-Cookie", std::string("vesk_session=") + kCookieAttributes + "; Max-Age=0");
    });

    s.page("POST", "/page/event", [](const Call&) { return Answer::ok({{"ok", true}}); });
}

[[maybe_unused]] const bool registered = registerArea("chat page", &install);

}  // namespace
}  // namespace devservice
