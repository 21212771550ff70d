// The web view's cookie store and website data, for the controller's cookie and token sync.
#include <libsoup/soup.h>

#include "linux/adapters/GOwned.h"
#include "linux/shell/web/ChatWebView.h"

namespace zuroru::shell {

namespace {

// What a cookie or website-data call carries to its completion. Each call allocates one and fills
// one of the two functions: cookiesDone for allCookies(), done for the others. The completion
// takes ownership and frees it even when the view has gone.
struct Pending {
    base::WeakRef<ChatWebView> owner;
    std::function<void()> done;
    std::function<void(std::vector<Cookie>)> cookiesDone;
};

// Copies everything out, so the result does not depend on the libsoup cookie. A missing domain
// becomes empty and a missing path "/". Without an expiry, as with a session cookie, expires stays
// unset. Of the same-site policies only Lax is kept apart; Strict and None both read as false.
Cookie cookieOf(SoupCookie* c) {
    Cookie out;
    out.name = soup_cookie_get_name(c);
    out.value = soup_cookie_get_value(c);
    out.domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
    out.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "/";
    if (GDateTime* expires = soup_cookie_get_expires(c))
        out.expires = static_cast<double>(g_date_time_to_unix(expires));
    out.secure = soup_cookie_get_secure(c);
    out.httpOnly = soup_cookie_get_http_only(c);
    out.sameSiteLax = soup_cookie_get_same_site_policy(c) == SOUP_SAME_SITE_POLICY_LAX;
    return out;
}

// A value the cookie header can carry without changing its meaning.
bool storable(const std::string& text) {
    // Accepts printable ASCII without the space and the four characters named here. "a=b" passes;
    // "a b" fails on its space (0x20), and a UTF-8 "é" on its first byte (0xC3). An empty text
    // passes.
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7e || c == ';' || c == ',' || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace

void ChatWebView::allCookies(std::function<void(std::vector<Cookie>)> done) {
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(
        webkit_web_view_get_website_data_manager(view_.get()));
    auto* pending = new Pending{anchor_.weak(), nullptr, std::move(done)};
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            // A failed read gives a null list, so the caller gets an empty vector and cannot tell
            // it from an empty store.
            GList* list = webkit_cookie_manager_get_all_cookies_finish(
                WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            std::vector<Cookie> cookies;
            for (GList* l = list; l; l = l->next)
                cookies.push_back(cookieOf(static_cast<SoupCookie*>(l->data)));
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            // With the view gone the result is dropped and the caller hears nothing. The function
            // is called without a test for an empty one, so callers must pass a real one.
            if (p->owner.get()) p->cookiesDone(std::move(cookies));
        },
        pending);
}

void ChatWebView::setCookie(const Cookie& cookie, Done done) {
    if (!storable(cookie.value) || !storable(cookie.name) || cookie.domain.empty()) {
        // Nothing is stored, and the follow-up still runs.
        if (done) done();
        return;
    }
    // A maximum age of -1 makes a session cookie; the expiry set below turns it into a lasting
    // one.
    SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(),
                                    cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (cookie.expires) {
        // The cast drops fractions of a second: 1000.9 becomes 1000.
        std::unique_ptr<GDateTime, adapters::GFreeWith<g_date_time_unref>> expires{
            g_date_time_new_from_unix_utc(static_cast<gint64>(*cookie.expires))};
        soup_cookie_set_expires(c, expires.get());
    }
    soup_cookie_set_secure(c, cookie.secure);
    soup_cookie_set_http_only(c, cookie.httpOnly);
    if (cookie.sameSiteLax) soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_LAX);
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(
        webkit_web_view_get_website_data_manager(view_.get()));
    auto* pending = new Pending{anchor_.weak(), std::move(done), nullptr};
    webkit_cookie_manager_add_cookie(
        manager, c, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            // Finishing completes the call, but the outcome is ignored: the follow-up runs after a
            // failed store too.
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            if (p->owner.get() && p->done) p->done();
        },
        pending);
    // The manager does not take ownership of the cookie, so ours is freed here.
    soup_cookie_free(c);
}

void ChatWebView::clearWebsiteData(bool all, Done done) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(view_.get());
    // Without `all`, only cookies go; caches and the page's local storage stay.
    auto types = all ? WEBKIT_WEBSITE_DATA_ALL : WEBKIT_WEBSITE_DATA_COOKIES;
    auto* pending = new Pending{anchor_.weak(), std::move(done), nullptr};
    webkit_website_data_manager_clear(
        manager, types, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                     nullptr);
            if (p->owner.get() && p->done) p->done();
        },
        pending);
}

}  // namespace zuroru::shell
