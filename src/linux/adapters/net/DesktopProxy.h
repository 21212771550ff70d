#pragma once
// The proxy the desktop chooses for a URL, asked of GLib's proxy resolver (the desktop's
// settings, or http_proxy and friends), the one the web view follows, so the service client
// goes the same way. Answers are kept per origin (scheme, host, port) for a minute, so a
// change of the settings is followed soon without a lookup per request. Any thread.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::adapters {

class DesktopProxy {
  public:
    static constexpr std::chrono::seconds kept{60};

    // The proxy for curl: "" for a direct connection, else a proxy URL; absent when the
    // desktop has no resolver of its own (GLib without its networking modules) or names no
    // proxy curl can use, and then curl reads the environment as before.
    std::optional<std::string> forURL(const std::string& url);

    // The curl form of a resolver's answer (its first usable entry): "direct://" is "", a
    // "socks://" proxy is SOCKS 5; absent when no entry is usable.
    static std::optional<std::string> curlProxy(const std::vector<std::string>& answer);
    // "scheme://host:port" of a URL (the scheme's port when none is given); "" when it has none.
    static std::string origin(const std::string& url);

  private:
    struct Answer {
        std::optional<std::string> proxy;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex mutex_;
    std::map<std::string, Answer> byOrigin_;
};

}  // namespace zuroru::adapters
