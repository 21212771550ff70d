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
#include "base/NotificationCenter.h"
#include "base/TaskGroup.h"
#include "server/AsyncCall.h"

namespace zuroru {

namespace base {
class MainQueue;
}
namespace platform {
class Dialogs;
class HttpTransport;
class WebAuthSession;
}  // namespace platform
class AppConfig;
class ClientIdentity;
class Keychain;

// Own it through a std::shared_ptr: dialogs and request answers hold it weakly.
class AuthManager : public std::enable_shared_from_this<AuthManager> {
  public:
    // The token on success, else the error.
    using Result = std::variant<std::string, AuthError>;
    using Completion = std::function<void(const Result&)>;
    // Fills the bytes from a secure random source; false when it fails.
    using RandomSource = std::function<bool(unsigned char*, size_t)>;

    struct Services {
        const AppConfig& config;
        Keychain& keychain;
        const ClientIdentity& identity;
        base::MainQueue& mainQueue;
        base::NotificationCenter& center;  // where changes are announced and heard
        platform::HttpTransport& http;
        platform::Dialogs& dialogs;
        platform::WebAuthSession& webAuth;
    };
    // Requests run on requests() unless `runner` is given (tests run them inline); states come
    // from the system's secure random source unless `random` is given.
    explicit AuthManager(const Services& services, AsyncCall::Runner runner = nullptr,
                         RandomSource random = nullptr);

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
    // 32 bytes from `random`, URL-safe Base64 without padding (43 characters); absent when the
    // source fails.
    static std::optional<std::string> makeState(const RandomSource& random);
    // The system's secure random source.
    static bool systemRandom(unsigned char* bytes, size_t count);

    // The threads of the requests to the service; the application stops them at quit (their
    // answers are then dropped with the closed main queue).
    base::TaskGroup& requests() { return requests_; }

    bool signInInProgress() const { return sessionActive_; }
    bool busyWithCode() const { return redeeming_ || confirming_; }

  private:
    void signInEnded(const std::optional<std::string>& callbackURL, bool cancelled,
                     const std::optional<std::string>& error, const Completion& completion);
    // True when the link's state is the pending one, which is then used up; a link with
    // another state or none leaves it pending.
    bool consumeState(std::string_view link);
    void redeemAnswered(int status, bool requestFailed, const std::string& body,
                        const Completion& completion);
    void confirmConnect(const std::string& token, const std::string& account,
                        const Completion& completion);
    void revoke(const std::string& token);
    void store(const std::string& token);
    void report(const std::string& message, const std::string& title);
    void postSessionChanged();

    bool sessionActive_ = false;
    std::optional<std::string> pendingState_;
    bool pendingStateWasSet_ = false;
    bool redeeming_ = false;
    bool confirming_ = false;
    const AppConfig& config_;
    Keychain& keychain_;
    const ClientIdentity& identity_;
    base::MainQueue& mainQueue_;
    base::NotificationCenter& center_;
    platform::Dialogs& dialogs_;
    platform::WebAuthSession& webAuth_;
    RandomSource random_;
    base::TaskGroup requests_{"sign-in"};
    AsyncCall calls_;
};

}  // namespace zuroru
