#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Url.h"
#include "server/AsyncCall.h"

namespace zuroru {

namespace base {
class MainQueue;
class TaskGroup;
}  // namespace base
namespace platform {
class HttpTransport;
class Notifier;
class Preferences;
}  // namespace platform
class AppConfig;
class Keychain;

// Every 45 seconds the watcher asks the service for the user's sessions, compares each
// session's message count and change stamp with what it stored last time, fetches the messages
// of sessions that grew, and posts a notification for each new assistant message (at most three
// per session and poll) unless the user is looking at that session in the front window.
// Its static helpers are shared: the lenient reading of the service's JSON values, and the
// shortening of message text for notification bodies.
//
// Main thread only. Own it through a std::shared_ptr: its timer and request completions hold it
// weakly and do nothing once it is gone.
class SessionWatcher : public std::enable_shared_from_this<SessionWatcher> {
  public:
    using Completion = std::function<void(std::optional<nlohmann::json>)>;
    using Runner = AsyncCall::Runner;

    struct Services {
        const AppConfig& config;
        const Keychain& keychain;
        platform::Preferences& preferences;
        platform::Notifier& notifier;
        base::MainQueue& mainQueue;
        platform::HttpTransport& http;
    };

    static constexpr int pollSeconds = 45;
    static constexpr int firstPollSeconds = 5;
    static constexpr double requestTimeoutSeconds = 20;
    static constexpr size_t maxPerSession = 3;

    // Whether the main window is in front and being looked at.
    std::function<bool()> isWindowFront = [] { return false; };
    // Told how many notifications one check raised.
    std::function<void(int64_t count)> onNotified;

    // Requests run on threads the watcher owns (cancelled and joined when it goes), unless
    // `runner` is given (tests run them inline).
    explicit SessionWatcher(const Services& services, Runner runner = nullptr);
    ~SessionWatcher();

    // (Re)starts the 45-second poll timer and schedules a first poll 5 seconds from now.
    void start();
    // One poll of the sessions list; nothing while one is in flight or without a token.
    void poll();
    bool busy() const { return busy_; }

    // GET `path` through the relay with the session cookie; `done` runs on the main queue with
    // the parsed JSON of a 200 answer, or absent on any failure (nothing runs once the request
    // was cancelled).
    void get(const std::string& path, const std::string& token, Completion done) const;
    // Compares the sessions of one answer with the stored marks, stores the new marks, and
    // checks every session that has more messages.
    void handle(const nlohmann::json& sessions, const nlohmann::json& top,
                const std::string& token);
    // Fetches the messages of one changed session and announces its new assistant messages.
    void check(const nlohmann::json& session, int64_t oldCount,
               const std::optional<std::string>& reportsID,
               const std::optional<std::string>& currentID, const std::string& token);

    // Preference keys of the watcher's memory of what it already announced.
    static constexpr const char* marksKey = "vesk.mac.seenSessions";
    static constexpr const char* lastIDKey = "vesk.mac.seenMessageID";

    // A member of a JSON object; a null value when `object` is not an object or lacks `key`,
    // so it reads as absent in string() and integer().
    static const nlohmann::json& member(const nlohmann::json& value, std::string_view key);
    // A string as itself, a number as its text (true and false as "1" and "0"); else absent.
    static std::optional<std::string> string(const nlohmann::json& value);
    // A number as an integer (cut toward zero; true and false as 1 and 0; absent when out of
    // range), or a string of an optional sign and decimal digits that fits in 64 bits.
    static std::optional<int64_t> integer(const nlohmann::json& value);

    // Message text for a notification body: without "**", "`" and "#", trimmed, at most 120
    // user-perceived characters (then followed by "…"); `fallback` when nothing is left.
    static std::string plain(const std::string& text, const std::string& fallback);

  private:
    struct Announcement {
        std::string id;
        std::string title;
        int64_t oldCount = 0;
        std::optional<std::string> currentID;
    };

    void scheduleTick(uint64_t generation);
    void messagesArrived(const Announcement& what, const std::optional<nlohmann::json>& answer);

    const AppConfig& config_;
    const Keychain& keychain_;
    platform::Preferences& preferences_;
    platform::Notifier& notifier_;
    base::MainQueue& mainQueue_;
    std::unique_ptr<base::TaskGroup> threads_;
    AsyncCall calls_;
    bool busy_ = false;
    // The generation of the running timer; ticks of an older one do nothing.
    std::optional<uint64_t> timer_;
    uint64_t generations_ = 0;
};

}  // namespace zuroru
