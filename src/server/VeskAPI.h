#pragma once
// The client of the service's HTTP API. `call` fixes the conventions of every authenticated
// request (relay address, session cookie, JSON in and out, errors as messages); the job
// protocol (start a chat job, poll it until it ends) builds on it.
//
// Every operation blocks: run it on a background thread (a base::TaskGroup job) and pass its
// stop token. Cancellation ends an operation with VeskAPI::Cancelled; transport failures
// surface as platform::TransportError.
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru {

namespace base {
class Clock;
class MainQueue;
}  // namespace base
namespace platform {
class HttpTransport;
}
class AppConfig;
class Keychain;
class VeskState;

class VeskAPI {
  public:
    // An error with a user-facing message (what()).
    class Failure : public std::exception {
      public:
        enum class Kind { http, failed, signedOut, timedOut };

        static Failure http(int status, std::string text);
        static Failure failed(std::string text);
        // `appName`: the application the user opens to sign in.
        static Failure signedOut(const std::string& appName);
        static Failure timedOut();

        Kind kind() const { return kind_; }
        int status() const { return status_; }             // http only
        const std::string& text() const { return text_; }  // http and failed
        const char* what() const noexcept override { return message_.c_str(); }

      private:
        Failure(Kind kind, int status, std::string text, std::string message);
        Kind kind_;
        int status_ = 0;
        std::string text_;
        std::string message_;
    };

    // The calling task was cancelled (during a request or a wait).
    class Cancelled : public std::runtime_error {
      public:
        Cancelled() : std::runtime_error("Cancelled.") {}
    };

    // `state` records the answers of ask(); its changes are posted to `mainQueue`.
    VeskAPI(const AppConfig& config, const Keychain& keychain, platform::HttpTransport& http,
            base::Clock& clock, base::MainQueue& mainQueue, VeskState& state);

    // One authenticated request. Returns the JSON object the server sent for a 2xx status (an
    // empty object for any other 2xx body); throws Failure::http for any other status.
    nlohmann::json call(const std::string& method, const std::string& path,
                        const std::optional<nlohmann::json>& body, double timeout,
                        std::stop_token stop = {}) const;

    // Time-outs (seconds) of the job requests: the start, and each poll of the job.
    static constexpr double startJobTimeout = 60, jobPollTimeout = 30;

    // Starts a chat job for `text` and returns its id.
    std::string startJob(const std::string& text, const std::string& via,
                         std::stop_token stop = {}) const;
    // Polls the job until it is done (returns the reply), failed, lost or `limit` seconds old.
    std::string waitForJob(const std::string& id, double limit, std::stop_token stop = {}) const;
    // startJob + waitForJob, counting the job in VeskState and recording the answer there.
    std::string ask(const std::string& question, const std::string& via, double limit,
                    std::stop_token stop = {}) const;
    // Jobs the server reports as running; absent on any problem.
    std::optional<int64_t> runningServerJobs(std::stop_token stop = {}) const;

    // The text of an HTTP error body: its "error" string member when it is a JSON object with
    // one, else its first 200 bytes when they are valid UTF-8, else "".
    static std::string errorText(const std::string& body);

  private:
    const AppConfig& config_;
    const Keychain& keychain_;
    platform::HttpTransport& http_;
    base::Clock& clock_;
    base::MainQueue& mainQueue_;
    VeskState& state_;
};

}  // namespace zuroru
