#include "core/AppConfig.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace zuroru {

namespace {

struct Settings {
    base::Url baseURL;
    std::string baseHost;
    std::string registeredScheme;
    std::string displayName;
    std::string appID;
};

Settings readSettings() {
    const auto& bundle = platform::bundle();
    Settings s;
    std::optional<base::Url> configured;
    if (auto text = bundle.usableString("VeskBaseURL")) configured = base::Url::parse(*text);
    if (configured && configured->hasHost && !configured->host.empty())
        s.baseURL = *configured;
    else
        s.baseURL = *base::Url::parse(AppConfig::builtInBaseURL);
    s.baseHost = s.baseURL.host.empty() ? std::string(AppConfig::builtInServiceDomain)
                                        : base::asciiLower(s.baseURL.host);
    s.registeredScheme = base::asciiLower(bundle.usableString("VeskURLScheme").value_or("zuroru"));
    s.displayName = bundle.usableString("CFBundleDisplayName").value_or("Vesk AI");
    s.appID = bundle.usableString("CFBundleIdentifier").value_or(ZURORU_DEFAULT_APP_ID);
    return s;
}

// Read once, from any thread. A reset (tests only) leaves the old settings alive, so a
// reference handed out earlier never dangles.
std::atomic<const Settings*> current{nullptr};
std::mutex creation;
std::vector<std::unique_ptr<const Settings>> made;  // guarded by `creation`

const Settings& settings() {
    if (auto* s = current.load(std::memory_order_acquire)) return *s;
    std::lock_guard lock(creation);
    if (auto* s = current.load(std::memory_order_acquire)) return *s;
    made.push_back(std::make_unique<const Settings>(readSettings()));
    current.store(made.back().get(), std::memory_order_release);
    return *made.back();
}

bool isSameOrSubdomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool hasNonEmptyHost(const base::Url& url) {
    return url.hasHost && !url.host.empty();
}

}  // namespace

const base::Url& AppConfig::baseURL() {
    return settings().baseURL;
}
const std::string& AppConfig::baseHost() {
    return settings().baseHost;
}
const std::string& AppConfig::registeredScheme() {
    return settings().registeredScheme;
}
const std::string& AppConfig::displayName() {
    return settings().displayName;
}
const std::string& AppConfig::appID() {
    return settings().appID;
}

base::Url AppConfig::signInURL(const std::string& state) {
    base::Url url = baseURL();
    url.path = base::Url::appendingPathComponent(url.path, "chat");
    url.query = "app=mac&state=" + base::percentEncodeQueryValue(state);
    url.hasQuery = true;
    return url;
}

base::Url AppConfig::relay(const std::string& path) {
    // The whole server path, its own query included, travels as one query value with only
    // letters and digits left literal; slashes around the base address are dropped.
    std::string base = baseURL().str();
    auto first = base.find_first_not_of('/');
    auto last = base.find_last_not_of('/');
    base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
    if (auto url = base::Url::parse(base + "/api/vesk?path=" + base::percentEncode(path)))
        return *url;
    base::Url url = baseURL();
    url.path = base::Url::appendingPathComponent(url.path, "api/vesk");
    url.query = "path=" + base::percentEncodeQueryValue(path);
    url.hasQuery = true;
    return url;
}

bool AppConfig::isTrustedHost(std::string_view host) {
    auto lower = base::asciiLower(host);
    if (lower.empty()) return false;
    return isSameOrSubdomain(lower, builtInServiceDomain) || isSameOrSubdomain(lower, baseHost());
}

bool AppConfig::isTrustedOrigin(std::string_view protocol, std::string_view host) {
    auto scheme = base::asciiLower(protocol);
    if (scheme == "https") return isTrustedHost(host);
    if (scheme == "http") return baseURL().scheme == "http" && isTrustedHost(host);
    return false;
}

bool AppConfig::isOpenableExternally(const base::Url& url, bool allowContact) {
    auto scheme = base::asciiLower(url.scheme);
    if (scheme == "http" || scheme == "https") return hasNonEmptyHost(url);
    return allowContact && (scheme == "mailto" || scheme == "tel");
}

bool AppConfig::isInternal(const base::Url& url) {
    if (!hasNonEmptyHost(url)) return true;
    return isSameOrSubdomain(base::asciiLower(url.host), baseHost());
}

void AppConfig::resetForTesting() {
    std::lock_guard lock(creation);
    current.store(nullptr, std::memory_order_release);
}

}  // namespace zuroru
