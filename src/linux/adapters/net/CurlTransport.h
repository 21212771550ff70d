#pragma once
// HttpTransport on libcurl. Safe from several threads: each request borrows a handle from a
// pool (each keeps its own live connections) and all handles share DNS and TLS session caches.
// No cookie engine, TLS verification on, only the headers given (curl's default "Accept",
// "Expect" and form "Content-Type" are suppressed). Idle limit 75 s (no byte either way),
// whole request at most min(request timeout, 180 s); the stop token cancels at once; bodies
// over the cap fail. A request held by the server (a long poll) wakes its thread only for its
// own traffic, the idle limit and the stop token, never on a clock tick. Each request goes
// through the proxy the desktop chooses for its origin (see DesktopProxy).
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "linux/adapters/net/DesktopProxy.h"
#include "platform/HttpTransport.h"

namespace zuroru::adapters {

class CurlTransport : public platform::HttpTransport {
  public:
    static constexpr size_t defaultMaxBodyBytes = size_t(32) << 20;  // 32 MiB
    static constexpr long idleTimeoutSeconds = 75;
    static constexpr double maxRequestSeconds = 180;

    explicit CurlTransport(
        size_t maxBodyBytes = defaultMaxBodyBytes,
        std::chrono::milliseconds idleLimit = std::chrono::seconds(idleTimeoutSeconds));
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    platform::HttpResponse send(const platform::HttpRequest& request,
                                std::stop_token stop = {}) override;

    struct Slot;    // one multi handle with one easy handle
    struct Shared;  // the DNS and TLS session caches every handle uses

  private:
    std::unique_ptr<Slot> acquire();
    void release(std::unique_ptr<Slot> slot);

    size_t maxBodyBytes_;
    std::chrono::milliseconds idleLimit_;
    std::unique_ptr<Shared> shared_;
    DesktopProxy proxies_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Slot>> idle_;
};

}  // namespace zuroru::adapters
