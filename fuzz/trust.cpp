// The trust rules over any URL or host text, for the built-in configuration (service at
// https://vesk.ai): a trusted host, a cookie domain of the service and a granted camera are
// always the service's own domain or a subdomain of it, never a look-alike; a link opened
// outside is an http(s) link with a host or, when allowed, mail or telephone; a logged
// address never shows the user part, query or fragment; a download name is never hidden, a
// path or a control character.
#include <optional>

#include "FuzzCheck.h"
#include "core/AppConfig.h"
#include "platform/BundleInfo.h"
#include "web/WebPolicy.h"

using namespace zuroru;

namespace {

struct BuiltInBundle : platform::BundleInfo {
    std::optional<nlohmann::json> value(const std::string&) const override { return {}; }
};

bool isServiceDomain(std::string host) {
    host = base::asciiLower(host);
    return host == "vesk.ai" || (host.size() > 8 && host.ends_with(".vesk.ai"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const BuiltInBundle bundle;
    static const AppConfig config(bundle);
    const auto input = fuzz::text(data, size);

    if (config.isTrustedHost(input)) FUZZ_CHECK(isServiceDomain(std::string(input)));
    if (config.isTrustedOrigin("https", input)) FUZZ_CHECK(config.isTrustedHost(input));
    FUZZ_CHECK(!config.isTrustedOrigin("http", input));  // the built-in service is https
    if (WebPolicy::isBaseHostCookie(config, input))
        FUZZ_CHECK(base::asciiLower(input) == "vesk.ai");  // host-only, the base host itself

    const auto name = WebPolicy::downloadBaseName(input);
    FUZZ_CHECK(!name.empty() && name.front() != '.' && name.size() <= 200);
    for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7f && c != '/' && c != '\\');

    const auto logged = WebPolicy::addressForLog(input);
    FUZZ_CHECK(logged.find_first_of("?#") == std::string::npos);

    if (WebPolicy::mediaPermission(config, input) == WebPolicy::MediaAnswer::grant) {
        auto url = base::Url::parse(input);
        FUZZ_CHECK(url && isServiceDomain(url->host));
    }
    (void)WebPolicy::isSignInStart(config, base::Url::parse(input).value_or(base::Url{}));
    (void)WebPolicy::newWindow(config, std::string(input));
    for (auto frame : {WebPolicy::Frame::main, WebPolicy::Frame::sub, WebPolicy::Frame::unknown})
        (void)WebPolicy::navigation(config, {std::string(input), false, frame});
    (void)WebPolicy::response(config, std::string(input), true, true);

    const auto url = base::Url::parse(input);
    if (!url) return 0;
    const bool outside = AppConfig::isOpenableExternally(*url, false);
    const bool outsideOrContact = AppConfig::isOpenableExternally(*url, true);
    if (outside)
        FUZZ_CHECK((url->scheme == "http" || url->scheme == "https") && !url->host.empty());
    if (outsideOrContact && !outside) FUZZ_CHECK(url->scheme == "mailto" || url->scheme == "tel");
    if (outside) FUZZ_CHECK(outsideOrContact);
    if (!config.isInternal(*url)) FUZZ_CHECK(!url->host.empty() && !isServiceDomain(url->host));
    return 0;
}
