#include "web/WebPolicy.h"

#include <array>
#include <cctype>
#include <regex>

#include "core/AppConfig.h"

namespace zuroru {

namespace WebPolicy {
namespace {

using Kind = Decision::Kind;

bool isPageScheme(const std::string& scheme) {
    static constexpr std::array<std::string_view, 5> schemes{"http", "https", "about", "blob",
                                                             "data"};
    for (auto s : schemes)
        if (scheme == s) return true;
    return false;
}

// The scheme of a link as written ("" when it has none), in lower case, also for text that is
// not a complete URL.
std::string schemeOf(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                             c == '.'));
        if (!ok) return "";
    }
    return base::asciiLower(text.substr(0, colon));
}

bool endsWithHost(std::string_view host, std::string_view suffix) {
    return !suffix.empty() && host.size() >= suffix.size() &&
           host.substr(host.size() - suffix.size()) == suffix;
}

}  // namespace

Decision navigation(const AppConfig& config, const Navigation& action) {
    if (!action.url) return {Kind::cancel, ""};
    const std::string scheme = schemeOf(*action.url);
    const auto url = base::Url::parse(*action.url);

    if (scheme == "zuroru" || scheme == config.registeredScheme())
        return {Kind::handToSignInManager, ""};

    if (isPageScheme(scheme)) {
        if (action.asksDownload) return {Kind::download, ""};
        if (action.frame == Frame::sub) return {Kind::allow, ""};
        if (!url) return {Kind::allow, ""};
        const bool signInStart = isSignInStart(config, *url);
        const bool outside = scheme.starts_with("http") && !config.isInternal(*url);
        if (action.frame == Frame::unknown)
            return {signInStart || outside ? Kind::decideWithResponse : Kind::allow, ""};
        if (signInStart) return {Kind::startSignIn, ""};
        if (outside) return {Kind::openExternally, ""};
        return {Kind::allow, ""};
    }

    if (url && AppConfig::isOpenableExternally(*url, true)) return {Kind::openExternally, ""};
    return {Kind::cancel, "refused to open a " + scheme + ": link"};
}

Decision response(const AppConfig& config, const std::string& url, bool isMainFrame,
                  bool canShowMimeType) {
    if (isMainFrame) {
        auto decision = navigation(config, {url, false, Frame::main});
        if (decision.kind != Kind::allow) return decision;
    }
    return {canShowMimeType ? Kind::allow : Kind::download, ""};
}

bool isSignInStart(const AppConfig& config, const base::Url& url) {
    if (endsWithHost(base::asciiLower(url.host), identityProviderHost)) return true;
    if (!config.isInternal(url)) return false;
    if (url.path.starts_with("/api/auth/start")) return true;
    if (!url.path.starts_with("/chat")) return false;
    auto app = url.queryItem("app");
    return app && (*app == "ios" || *app == "mac");
}

NewWindow newWindow(const AppConfig& config, const std::optional<std::string>& text) {
    if (!text) return {};
    const auto url = base::Url::parse(*text);
    if (url && isSignInStart(config, *url)) return {NewWindow::Kind::startSignIn, ""};
    // Only pages of the service load in place; a link without a host (mailto:, file:) counts as
    // internal by the trust rule but is no page.
    if (url && isPageScheme(url->scheme) && config.isInternal(*url))
        return {NewWindow::Kind::loadHere, ""};
    if (url && AppConfig::isOpenableExternally(*url, true))
        return {NewWindow::Kind::openExternally, ""};
    std::string scheme = schemeOf(*text);
    return {NewWindow::Kind::nothing,
            "refused to open a " + (scheme.empty() ? std::string("?") : scheme) + ": window"};
}

MediaAnswer mediaPermission(const AppConfig& config, std::string_view mainDocument) {
    const auto url = base::Url::parse(mainDocument);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return MediaAnswer::refuse;
    return config.isServiceHost(url->host) ? MediaAnswer::grant : MediaAnswer::refuse;
}

bool isBaseHostCookie(const AppConfig& config, std::string_view domain) {
    return base::asciiLower(domain) == config.baseHost();
}

std::string addressForLog(std::string_view address) {
    const auto url = base::Url::parse(address);
    if (!url) return "(not an address)";
    if (url->scheme == "data") return "data:";
    std::string out = url->scheme + ":";
    if (url->hasHost) {
        out +=
            "//" + (url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host);
        if (url->port >= 0) out += ":" + std::to_string(url->port);
    }
    return out + url->path;
}

ConfirmButtons confirmButtons(std::string_view message) {
    static const std::regex destructive(R"(^\s*(delete|remove)\b)", std::regex::icase);
    if (std::regex_search(message.begin(), message.end(), destructive))
        return {"Delete", "Cancel", true};
    return {"OK", "Cancel", false};
}

bool isSilentLoadError(std::string_view domain, int code) {
    // A cancelled load, and the interrupted frame load of a navigation that was cancelled by
    // policy or turned into a download.
    return (domain == "WebKitNetworkError" && code == 302) ||
           (domain == "WebKitPolicyError" && code == 102);
}

std::string loadErrorText(std::string_view displayName, std::string_view description) {
    return std::string(displayName) + " can't be reached right now.\n" + std::string(description);
}

std::string downloadBaseName(std::string_view suggested) {
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name.push_back(c);
    if (name.empty() || name == "." || name == "..") return "download";
    // Never a hidden file: a download the user cannot see in the folder is a trap.
    if (name.front() == '.') name = "download" + name;
    // Keep well inside the file system's 255-byte limit, cutting the stem on a character
    // boundary and keeping a short extension.
    constexpr size_t limit = 200;
    if (name.size() > limit) {
        auto dot = name.rfind('.');
        std::string ext =
            dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : "";
        size_t keep = limit - ext.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        // A name that is not UTF-8 may have no boundary to cut at: then no stem is left.
        const std::string stem = name.substr(0, keep);
        name = (stem.empty() ? std::string("download") : stem) + ext;
    }
    return name;
}

std::string downloadCandidate(const std::string& name, int n) {
    if (n <= 1) return name;
    auto dot = name.rfind('.');
    // A leading dot (a hidden file) and a trailing dot start no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return name + " " + std::to_string(n);
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
}

}  // namespace WebPolicy

}  // namespace zuroru
