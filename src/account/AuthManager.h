#pragma once
// The single owner of the sign-in flows: the web sign-in (a sign-in window that returns through
// a link of the application's scheme, bound to this sign-in by a random state), setup links and
// codes redeemed at the service and confirmed by the user, and sign-out. It stores the token in
// the token store and announces veskSessionChanged; everything else follows that announcement.
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/AuthError.h"
#include "base/TaskGroup.h"

namespace zuroru {

class AuthManager {
  public:
    // The token on success, else the error.
    using Result = std::variant<std::string, AuthError>;
    using Completion = std::function<void(const Result&)>;

    static AuthManager& shared();

    void signIn(Completion completion = nullptr);
    void handleOpenURL(const std::string& link);
    void promptForCode();
    void redeemLink(const std::string& code, Completion completion = nullptr);
    void signOut();

    // The named parameter of a link: the first non-empty query item of that name (unless
    // `fragmentOnly`), else the first usable "name=value" piece of the fragment, decoded.
    static std::optional<std::string> value(std::string_view name, bool fragmentOnly,
                                            std::string_view link);
    // Upper case, without whitespace and "-".
    static std::string normalizeCode(std::string_view code);
    // 32 bytes from the secure random source, URL-safe Base64 without padding (43 characters);
    // absent when the source fails.
    static std::optional<std::string> makeState();
    // Short version, a space and the build number in parentheses ("?" for what is missing).
    static std::string appVersion();
    // The computer's name as the service shows it to the user.
    static std::string computerName();

    // The threads of the requests to the service; the application stops them at quit (their
    // answers are then dropped with the closed main queue).
    base::TaskGroup& requests() { return requests_; }

    bool signInInProgress() const { return sessionActive_; }
    bool busyWithCode() const { return redeeming_ || confirming_; }

    // Tests: a fresh manager, and background work run by the given runner (default: a thread
    // of requests()).
    static void resetForTesting();
    static void setBackgroundRunnerForTesting(std::function<void(std::function<void()>)> runner);
    // Tests: replaces the secure random source (return false for a failure).
    static void setRandomSourceForTesting(std::function<bool(unsigned char*, size_t)> source);

  private:
    AuthManager() = default;

    void signInEnded(const std::optional<std::string>& callbackURL, bool cancelled,
                     const std::optional<std::string>& error, const Completion& completion);
    bool consumeState(std::string_view link);
    void redeemAnswered(int status, bool requestFailed, const std::string& body,
                        const Completion& completion);
    void confirmConnect(const std::string& token, const std::string& account,
                        const Completion& completion);
    void revoke(const std::string& token);
    void store(const std::string& token);
    void report(const std::string& message, const std::string& title);
    void background(std::function<void(std::stop_token)> work);

    bool sessionActive_ = false;
    std::optional<std::string> pendingState_;
    bool pendingStateWasSet_ = false;
    bool redeeming_ = false;
    bool confirming_ = false;
    base::TaskGroup requests_{"sign-in"};
};

}  // namespace zuroru
