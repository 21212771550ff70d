/*
 * Reads the bundle's settings once, with a built-in value for each one that is missing, and
 * answers questions about addresses from them. The page and request addresses are built on copies
 * of the base URL, and its lower-case host decides which hosts belong to the service. The host
 * checks build on one another: isServiceHost takes the base host and its subdomains, isTrustedHost
 * adds the built-in domain, and isTrustedOrigin also looks at the scheme.
 */
#include "core/AppConfig.h"

#include "platform/BundleInfo.h"

namespace zuroru {

namespace {

// Both arguments must already be in lower case. With the domain "vesk.ai", "a.vesk.ai" passes,
// while "myvesk.ai" fails because the character before the suffix is "y", not a dot.
bool isSameOrSubdomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    // A subdomain has a label of its own before the dot (".vesk.ai" is no host).
    return host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool hasNonEmptyHost(const base::Url& url) {
    return url.hasHost && !url.host.empty();
}

}  // namespace

AppConfig::AppConfig(const platform::BundleInfo& bundle) {
    std::optional<base::Url> configured;
    if (auto text = bundle.usableString("VeskBaseURL")) configured = base::Url::parse(*text);
    // A text that parses but names no host, such as "mailto:x", is passed over for the built-in
    // address as well.
    if (configured && configured->hasHost && !configured->host.empty())
        baseURL_ = *configured;
    else
        baseURL_ = *base::Url::parse(builtInBaseURL);
    baseHost_ =
        baseURL_.host.empty() ? std::string(builtInServiceDomain) : base::asciiLower(baseURL_.host);
    registeredScheme_ = base::asciiLower(bundle.usableString("VeskURLScheme").value_or("zuroru"));
    displayName_ = bundle.usableString("CFBundleDisplayName").value_or("Vesk AI");
    appID_ = bundle.usableString("CFBundleIdentifier").value_or(ZURORU_DEFAULT_APP_ID);
}

base::Url AppConfig::signInURL(const std::string& state) const {
    base::Url url = baseURL();
    url.path = base::Url::appendingPathComponent(url.path, "chat");
    // Url::str does not escape, so `state` is encoded here; an "&" inside it would otherwise start
    // another item.
    url.query = "app=mac&state=" + base::percentEncodeQueryValue(state);
    url.hasQuery = true;
    return url;
}

base::Url AppConfig::relay(const std::string& path) const {
    // The whole server path, its own query included, travels as one query value with only
    // letters and digits left literal; slashes around the base address are dropped.
    std::string base = baseURL().str();
    auto first = base.find_first_not_of('/');
    auto last = base.find_last_not_of('/');
    base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
    // Parsing keeps valid escapes, so the path is not encoded twice: "/a?b=1" ends up as the query
    // "path=%2Fa%3Fb%3D1".
    if (auto url = base::Url::parse(base + "/api/vesk?path=" + base::percentEncode(path)))
        return *url;
    base::Url url = baseURL();
    url.path = base::Url::appendingPathComponent(url.path, "api/vesk");
    url.query = "path=" + base::percentEncodeQueryValue(path);
    url.hasQuery = true;
    return url;
}

std::string AppConfig::chatURL() const {
    base::Url url = baseURL();
    url.path = base::Url::appendingPathComponent(url.path, "chat");
    url.query.clear();
    url.hasQuery = false;
    url.fragment.clear();
    url.hasFragment = false;
    return url.str();
}

bool AppConfig::isServiceHost(std::string_view host) const {
    return isSameOrSubdomain(base::asciiLower(host), baseHost());
}

bool AppConfig::isTrustedHost(std::string_view host) const {
    return isServiceHost(host) || isSameOrSubdomain(base::asciiLower(host), builtInServiceDomain);
}

bool AppConfig::isTrustedOrigin(std::string_view protocol, std::string_view host) const {
    auto scheme = base::asciiLower(protocol);
    if (scheme == "https") return isTrustedHost(host);
    // Plain http is accepted only while the base URL itself uses http.
    if (scheme == "http") return baseURL().scheme == "http" && isTrustedHost(host);
    return false;
}

bool AppConfig::isOpenableExternally(const base::Url& url, bool allowContact) {
    auto scheme = base::asciiLower(url.scheme);
    if (scheme == "http" || scheme == "https") return hasNonEmptyHost(url);
    return allowContact && (scheme == "mailto" || scheme == "tel");
}

bool AppConfig::isInternal(const base::Url& url) const {
    // A URL without a host, such as "about:blank", counts as internal.
    return !hasNonEmptyHost(url) || isServiceHost(url.host);
}

}  // namespace zuroru
