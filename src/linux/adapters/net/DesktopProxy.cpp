#include "linux/adapters/net/DesktopProxy.h"

#include <gio/gio.h>

#include <string_view>

#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

namespace {

// GLib's own resolver when no module offers one: it answers "direct://" for everything and
// would hide the environment's proxy from curl.
bool onlyGlibsFallback(GProxyResolver* resolver) {
    return g_str_equal(G_OBJECT_TYPE_NAME(resolver), "GDummyProxyResolver");
}

std::vector<std::string> lookup(GProxyResolver* resolver, const std::string& url) {
    std::vector<std::string> answer;
    // No answer reads as no proxy, whatever the reason: the error is not kept.
    GStrv proxies{g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, nullptr)};
    for (gchar** p = proxies.get(); p && *p; ++p) answer.emplace_back(*p);
    return answer;
}

}  // namespace

std::string DesktopProxy::origin(const std::string& url) {
    gchar *schemeOut = nullptr, *hostOut = nullptr;
    gint port = -1;
    // A URL that does not parse has no origin (and so no proxy); why is not needed.
    const bool split =
        g_uri_split_network(url.c_str(), G_URI_FLAGS_NONE, &schemeOut, &hostOut, &port, nullptr);
    GChars scheme{schemeOut}, host{hostOut};
    if (!split || !scheme || !host) return "";
    if (port < 0) port = g_ascii_strcasecmp(scheme.get(), "https") == 0 ? 443 : 80;
    const bool ipv6 = std::string_view(host.get()).find(':') != std::string_view::npos;
    return scheme.str() + "://" + (ipv6 ? "[" : "") + host.str() + (ipv6 ? "]" : "") + ":" +
           std::to_string(port);
}

std::optional<std::string> DesktopProxy::curlProxy(const std::vector<std::string>& answer) {
    for (const auto& proxy : answer) {
        if (proxy == "direct://") return "";
        if (proxy.starts_with("socks://")) return "socks5://" + proxy.substr(8);
        for (const char* scheme :
             {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
            if (proxy.starts_with(scheme)) return proxy;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopProxy::forURL(const std::string& url) {
    const std::string key = origin(url);
    if (key.empty()) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (auto it = byOrigin_.find(key); it != byOrigin_.end() && now - it->second.at < kept)
            return it->second.proxy;
    }
    // Asked outside the lock: a lookup may read a proxy script over the network. Only the
    // origin is asked about: the path and query stay out of proxy scripts.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    std::optional<std::string> proxy;
    if (resolver && !onlyGlibsFallback(resolver)) proxy = curlProxy(lookup(resolver, key + "/"));
    std::lock_guard lock(mutex_);
    byOrigin_[key] = {proxy, now};
    return proxy;
}

}  // namespace zuroru::adapters
