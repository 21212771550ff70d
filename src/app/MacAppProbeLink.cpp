#include "app/MacAppProbeLink.h"

#include "base/Url.h"
#include "desktopapps/MacAppHost.h"

namespace zuroru {

MacAppProbeLink MacAppProbeLink::parse(const std::string& link) {
    MacAppProbeLink out;
    auto url = base::Url::parse(link);
    if (!url || url->host != "macapp-probe") return out;
    out.isProbe = true;
    std::string app = defaultApp;
    // The first item named "app"; one without "=" has no value.
    std::string_view rest = url->hasQuery ? std::string_view(url->query) : std::string_view();
    while (!rest.empty()) {
        auto item = rest.substr(0, rest.find('&'));
        auto eq = item.find('=');
        if (base::percentDecode(item.substr(0, eq)).value_or("") == "app") {
            if (eq != std::string_view::npos)
                app = base::percentDecode(item.substr(eq + 1))
                          .value_or(std::string(item.substr(eq + 1)));
            break;
        }
        if (item.size() == rest.size()) break;
        rest.remove_prefix(item.size() + 1);
    }
    if (MacAppHost::isAppName(app)) out.app = app;
    return out;
}

}  // namespace zuroru
