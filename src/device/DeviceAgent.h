#pragma once
// The device agent's loop: registers this computer with the signed-in account, long-polls the
// service for commands, hands each to the commands (at most eight at once, the rest waiting in
// arrival order), posts the results back, and keeps the status line. The loop and the commands
// run on the agent's own task group and never on the main thread; stopping the agent ends them
// within a bounded time. A poll answer of one command runs it on the polling thread itself,
// while a free worker takes over the polling (leader and followers): the command starts without
// waiting for another thread to wake.
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/TaskGroup.h"
#include "device/CommandQueue.h"
#include "device/DeviceCommands.h"
#include "device/DeviceServices.h"
#include "server/ClientIdentity.h"

namespace zuroru {

class Keychain;
class VeskAPI;

class DeviceAgent {
  public:
    // The service as the agent sees it: whether a session token exists, and one authenticated
    // call (throwing what the service client throws).
    struct Server {
        std::function<bool()> signedIn;
        std::function<nlohmann::json(const std::string& method, const std::string& path,
                                     const std::optional<nlohmann::json>& body, double timeout,
                                     std::stop_token stop)>
            call;
    };
    // The service through `api`, signed in while `keychain` holds a token (both must outlive
    // the agent).
    static Server veskServer(const Keychain& keychain, const VeskAPI& api);

    static constexpr double registrationTimeout = 30, pollTimeout = 50, resultTimeout = 90;
    static constexpr double reRegisterAfter = 600, signedOutPause = 20, resultRetryPause = 3;
    static constexpr double firstBackOff = 5, maxBackOff = 120;
    // An empty poll answer that came back sooner than this is followed by a pause this long.
    static constexpr double minEmptyPoll = 1;
    static constexpr int resultAttempts = 3;
    static constexpr size_t maxRunningCommands = 8;

    DeviceAgent(const DeviceServices& services, const DeviceCommands& commands, Server server,
                ClientIdentity identity);
    ~DeviceAgent();  // stops the loop and the commands
    DeviceAgent(const DeviceAgent&) = delete;
    DeviceAgent& operator=(const DeviceAgent&) = delete;

    // Starts the loop once, on the agent's task group. Main thread.
    void start();
    bool started() const { return started_; }
    // Ends the loop and the commands (their children are ended, their waits for the main
    // thread give up) and waits for them up to `timeout`; false when something was still
    // running then. The agent cannot be started again.
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The threads of the loop and the commands, for the application's quit.
    base::TaskGroup& threads() { return tasks_; }
    // Waits until every command received so far has ended and posted its result.
    void waitForCommands() { queue_.waitIdle(); }

    // The loop, polling on this thread only; returns when `stop` is requested.
    void loop(std::stop_token stop);
    // POST /device/register; throws what the service call throws.
    void registerDevice(const std::string& deviceID, std::stop_token stop = {});
    // Publishes the status line (queued to the main thread, in order).
    void status(const std::string& text);
    // Posts one result object, with the retries of transient failures.
    void postResult(const nlohmann::json& result, std::stop_token stop = {});
    // Queues one command object: it runs, then its result is posted.
    bool enqueue(nlohmann::json command);

    // The stored device identity, made on first use: "mac-" + 12 characters of a fresh UUID.
    std::string deviceID();

  private:
    // What the polling carries from one poll to the next, whichever thread polls.
    struct Poller {
        std::string id, path;
        std::optional<base::Clock::TimePoint> lastRegistration;
        double delay = firstBackOff;
        std::string shown;  // the status line last published
    };
    Poller newPoller();
    // Polls until `stop`; with `exchange`, a lone command runs on this thread while a free
    // worker takes over the polling.
    void poll(Poller& p, std::stop_token stop, bool exchange);
    void showStatus(Poller& p, const std::string& text);
    CommandQueue::Work commandTask(nlohmann::json command);

    DeviceServices s_;
    const DeviceCommands& commands_;
    Server server_;
    ClientIdentity identity_;
    bool started_ = false;
    std::optional<Poller> poller_;  // the polling of the agent's own threads
    // The queue is declared first so that it outlives the group's threads, which use it.
    CommandQueue queue_{tasks_, maxRunningCommands};
    base::TaskGroup tasks_{"device agent"};
};

}  // namespace zuroru
