#pragma once
// Read-only settings of the installed application and the trust rules for hosts, script
// origins and links. Settings are read from the bundle once, on first use, from any thread.
#include <string>
#include <string_view>

#include "base/Url.h"

namespace zuroru {

class AppConfig {
  public:
    // Built-in fallbacks (build settings).
    static constexpr const char* builtInBaseURL = "https://vesk.ai";
    static constexpr const char* builtInServiceDomain = "vesk.ai";

    static const base::Url& baseURL();
    // The host of baseURL in lower case (the built-in service domain when it has none).
    static const std::string& baseHost();
    static const std::string& registeredScheme();
    static const std::string& displayName();
    // The application identifier prefix (bundle "CFBundleIdentifier", else the build default);
    // also the GApplication id and the desktop-file id without ".desktop".
    static const std::string& appID();

    static base::Url signInURL(const std::string& state);
    static base::Url relay(const std::string& path);

    static bool isTrustedHost(std::string_view host);
    static bool isTrustedOrigin(std::string_view protocol, std::string_view host);
    static bool isOpenableExternally(const base::Url& url, bool allowContact);
    static bool isInternal(const base::Url& url);

    // Forgets the settings read so far, so a test can install another bundle.
    static void resetForTesting();
};

}  // namespace zuroru
