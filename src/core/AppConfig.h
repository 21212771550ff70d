#pragma once
// Read-only settings of the installed application and the trust rules for hosts, script
// origins and links. Read from the bundle once, when the composition root builds it; a const
// AppConfig is safe from any thread.
#include <string>
#include <string_view>

#include "base/Url.h"

namespace zuroru {

namespace platform {
class BundleInfo;
}

class AppConfig {
  public:
    // Built-in fallbacks (build settings).
    static constexpr const char* builtInBaseURL = "https://vesk.ai";
    static constexpr const char* builtInServiceDomain = "vesk.ai";

    explicit AppConfig(const platform::BundleInfo& bundle);

    const base::Url& baseURL() const { return baseURL_; }
    // The host of baseURL in lower case (the built-in service domain when it has none).
    const std::string& baseHost() const { return baseHost_; }
    const std::string& registeredScheme() const { return registeredScheme_; }
    const std::string& displayName() const { return displayName_; }
    // The application identifier prefix (bundle "CFBundleIdentifier", else the build default);
    // also the GApplication id and the desktop-file id without ".desktop".
    const std::string& appID() const { return appID_; }

    base::Url signInURL(const std::string& state) const;
    base::Url relay(const std::string& path) const;
    // The service's chat page: the base URL with the path component "chat", without query and
    // fragment.
    std::string chatURL() const;

    // The base host or a subdomain of it, in any case ("" is none).
    bool isServiceHost(std::string_view host) const;
    // A service host, or the built-in service domain or a subdomain of it.
    bool isTrustedHost(std::string_view host) const;
    bool isTrustedOrigin(std::string_view protocol, std::string_view host) const;
    static bool isOpenableExternally(const base::Url& url, bool allowContact);
    bool isInternal(const base::Url& url) const;

  private:
    base::Url baseURL_;
    std::string baseHost_;
    std::string registeredScheme_;
    std::string displayName_;
    std::string appID_;
};

}  // namespace zuroru
