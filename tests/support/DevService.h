#pragma once
// The local stand-in service for a test: starts <build>/vesk-devservice on a free port (so
// tests can run side by side), talks to its control API, and stops it at the end.
//
//   testsupport::DevService service;
//   const std::string token = service.newToken();
//   auto answer = service.relay("POST", "/chat", token, {{"messages", ...}, {"want_job", true}});
//   service.addFault({{"path", "/chat/job/"}, {"match", "prefix"}, {"status", 502}, {"times", 2}});
//   auto seen = service.waitForRequest("route=/chat&method=GET");
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zuroru {

namespace testsupport {

class DevService {
  public:
    struct Response {
        int status = 0;  // 0: no answer (connection refused or dropped)
        std::string body;
        nlohmann::json json;  // the parsed body; discarded (is_discarded()) when not JSON
        std::multimap<std::string, std::string> headers;
        std::string error;  // the client's error when there was no answer

        std::string header(const std::string& name) const;
    };

    // Starts the service and waits (up to 30 s) until it answers; throws std::runtime_error
    // when it does not. The service ends when the thread that started it ends (so a crashed
    // test leaves nothing behind): create it on the test's own thread, not a passing one.
    DevService();
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    int port() const { return port_; }
    std::string baseURL() const;  // "http://127.0.0.1:<port>"
    ChildProcess& process() { return *process_; }

    // Any request to the service. A JSON body is sent as application/json; `headers` are
    // added as given.
    Response request(const std::string& method, const std::string& target,
                     const std::optional<nlohmann::json>& body = std::nullopt,
                     const std::multimap<std::string, std::string>& headers = {},
                     std::chrono::seconds timeout = std::chrono::seconds(130)) const;
    // A request to a server path through the relay (the path percent-encoded the way the
    // application does it), with the session cookie when `token` is not empty.
    Response relay(const std::string& method, const std::string& serverPath,
                   const std::string& token,
                   const std::optional<nlohmann::json>& body = std::nullopt) const;
    // The relay target of a server path: "/api/vesk?path=" + every byte but letters and
    // digits percent-encoded.
    static std::string relayTarget(const std::string& serverPath);

    // The control API (/_dev/...). Returns the answer's JSON; throws std::runtime_error on an
    // answer other than 2xx, with the answer in the message.
    nlohmann::json control(const std::string& method, const std::string& path,
                           const std::optional<nlohmann::json>& body = std::nullopt) const;
    std::string newToken() const;
    void configureJobs(const nlohmann::json& config) const;  // {"reply","delay_ms","fail"}
    void addFault(const nlohmann::json& fault) const;
    void clearFaults() const;
    void reset() const;
    // Recorded requests (oldest first); `filter` is the control API's query, for example
    // "route=/chat&method=POST&relay=true&since=12".
    nlohmann::json requests(const std::string& filter = "") const;
    void clearRequests() const;
    // The first recorded request matching `filter`, waiting up to `deadline` for it; null
    // when none came.
    nlohmann::json waitForRequest(const std::string& filter, std::chrono::milliseconds deadline =
                                                                 std::chrono::seconds(30)) const;

    // Writes a bundle file (the build's bundle.json) whose VeskBaseURL is this service, for
    // the application's ZURORU_BUNDLE_FILE; returns its path.
    std::string writeBundle(const std::string& path,
                            const nlohmann::json& overrides = nlohmann::json::object()) const;

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace testsupport

}  // namespace zuroru
