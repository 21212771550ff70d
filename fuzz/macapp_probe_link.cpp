// The "macapp-probe" link over any text: only a link of that host is a probe, a dropped link
// names no app, and the link reads the same once normalised to its URL text.
#include "FuzzCheck.h"
#include "app/MacAppProbeLink.h"
#include "base/Url.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string link(fuzz::text(data, size));
    const auto probe = MacAppProbeLink::parse(link);
    const auto url = base::Url::parse(link);
    FUZZ_CHECK(probe.isProbe == (url && url->host == "macapp-probe"));
    if (!probe.isProbe) {
        FUZZ_CHECK(!probe.app);
        return 0;
    }
    if (probe.app) FUZZ_CHECK(!probe.app->empty());
    if (url->query.find("app") == std::string::npos && url->query.find('%') == std::string::npos)
        FUZZ_CHECK(probe.app == MacAppProbeLink::defaultApp);
    const auto again = MacAppProbeLink::parse(url->str());
    FUZZ_CHECK(again.isProbe && again.app == probe.app);
    return 0;
}
