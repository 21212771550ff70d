#include "app/LinkRoute.h"

#include "app/MacAppProbeLink.h"
#include "base/Url.h"
#include "desktopapps/MacAppHost.h"

namespace zuroru {

namespace {

// The value of the first item named exactly `name`; absent when there is none or it has no
// value.
std::optional<std::string> value(const LinkRoute::Items& items, const std::string& name) {
    for (const auto& [n, v] : items)
        if (n == name) return v;
    return std::nullopt;
}

bool has(const LinkRoute::Items& items, const std::string& name) {
    for (const auto& item : items)
        if (item.first == name) return true;
    return false;
}

}  // namespace

LinkRoute::Items LinkRoute::queryItems(const std::string& query) {
    Items items;
    if (query.empty()) return items;
    size_t from = 0;
    while (true) {
        size_t end = query.find('&', from);
        std::string part =
            query.substr(from, (end == std::string::npos ? query.size() : end) - from);
        size_t eq = part.find('=');
        auto name = base::percentDecode(part.substr(0, eq));
        if (!name) return {};
        std::optional<std::string> v;
        if (eq != std::string::npos) {
            v = base::percentDecode(part.substr(eq + 1));
            if (!v) return {};
        }
        items.emplace_back(*name, v);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return items;
}

LinkRoute::Action LinkRoute::route(const std::string& link) {
    auto url = base::Url::parse(link);
    if (!url) return SignIn{};
    Items items = queryItems(url->query);
    const std::string& host = url->host;
    if (host == "ask") return Ask{value(items, "q"), has(items, "send")};
    if (host == "macapp") {
        auto slug = value(items, "slug");
        if (!slug || !MacAppHost::isAppName(*slug)) return Drop{};
        return MacApp{*slug, value(items, "name").value_or(*slug)};
    }
    if (host == "macapp-probe") {
        auto probe = MacAppProbeLink::parse(link);
        if (!probe.app) return Drop{};
        return MacAppProbe{*probe.app};
    }
    if (host == "menu") return Menu{};
    return SignIn{};
}

}  // namespace zuroru
