// The link routes over any text: every link gets exactly one route, decided by its host alone;
// an "ask" link carries its first "q" value, a desktop-app link only a name of the app-name
// pattern, a probe link the same app as the probe link's own parser; nothing else is dropped.
#include "FuzzCheck.h"
#include "app/LinkRoute.h"
#include "app/MacAppProbeLink.h"
#include "base/Url.h"
#include "desktopapps/MacAppHost.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string link(fuzz::text(data, size));
    const auto action = LinkRoute::route(link);
    const auto url = base::Url::parse(link);
    if (!url) {
        FUZZ_CHECK(std::holds_alternative<LinkRoute::SignIn>(action));
        return 0;
    }
    const std::string& host = url->host;
    const auto items = LinkRoute::queryItems(url->query);
    if (auto* ask = std::get_if<LinkRoute::Ask>(&action)) {
        FUZZ_CHECK(host == "ask");
        std::optional<std::string> first;
        for (const auto& [name, value] : items)
            if (name == "q") {
                first = value;
                break;
            }
        FUZZ_CHECK(ask->question == first);
    } else if (auto* app = std::get_if<LinkRoute::MacApp>(&action)) {
        FUZZ_CHECK(host == "macapp" && MacAppHost::isAppName(app->slug));
    } else if (auto* probe = std::get_if<LinkRoute::MacAppProbe>(&action)) {
        FUZZ_CHECK(host == "macapp-probe" && MacAppHost::isAppName(probe->app));
        FUZZ_CHECK(MacAppProbeLink::parse(link).app == probe->app);
    } else if (std::holds_alternative<LinkRoute::Drop>(action)) {
        FUZZ_CHECK(host == "macapp" || host == "macapp-probe");
    } else if (std::holds_alternative<LinkRoute::Menu>(action)) {
        FUZZ_CHECK(host == "menu");
    } else {
        FUZZ_CHECK(host != "ask" && host != "macapp" && host != "macapp-probe" && host != "menu");
    }
    return 0;
}
