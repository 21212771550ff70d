#include "account/AuthManager.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/Base64.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/NotificationCenter.h"
#include "base/Url.h"
#include "core/AppConfig.h"
#include "core/NotificationNames.h"
#include "platform/Dialogs.h"
#include "platform/HttpTransport.h"
#include "platform/WebAuthSession.h"
#include "server/ClientIdentity.h"
#include "server/Keychain.h"

namespace zuroru {

using nlohmann::json;

namespace {

void logAuth(base::LogLevel level, const std::string& line) {
    base::logAsWritten(level, "auth", line);  // sign-in events carry no head
}

// The value of the first query item named `name`: absent when there is no such item, an absent
// value for an item written without "=".
std::optional<std::optional<std::string>> firstQueryItem(const base::Url& url,
                                                         std::string_view name) {
    if (!url.hasQuery) return std::nullopt;
    std::string_view query = url.query;
    while (true) {
        auto amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        auto eq = item.find('=');
        auto itemName = base::percentDecode(item.substr(0, eq));
        if (itemName && *itemName == name) {
            if (eq == std::string_view::npos) return std::optional<std::string>();
            auto decoded = base::percentDecode(item.substr(eq + 1));
            return std::optional<std::string>(decoded ? *decoded
                                                      : std::string(item.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// A token is spliced into a cookie and a request header: only cookie-safe characters count.
bool usableToken(const std::string& token) {
    if (token.empty()) return false;
    for (unsigned char c : token)
        if (c < 0x21 || c > 0x7e || c == '"' || c == ',' || c == ';' || c == '\\') return false;
    return true;
}

std::optional<std::string> tokenIn(std::string_view link) {
    auto token = AuthManager::value("token", false, link);
    if (!token) token = AuthManager::value("vesk_token", true, link);
    if (token && !usableToken(*token)) return std::nullopt;
    return token;
}

const json* stringMember(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

AuthManager::AuthManager(const Services& services, AsyncCall::Runner runner, RandomSource random)
    : config_(services.config),
      keychain_(services.keychain),
      identity_(services.identity),
      mainQueue_(services.mainQueue),
      center_(services.center),
      dialogs_(services.dialogs),
      webAuth_(services.webAuth),
      random_(random ? std::move(random) : RandomSource(systemRandom)),
      calls_(services.http, services.mainQueue,
             runner ? std::move(runner)
                    : AsyncCall::Runner([this](std::function<void(std::stop_token)> work) {
                          requests_.run(std::move(work));
                      })) {}

bool AuthManager::systemRandom(unsigned char* bytes, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        ssize_t n = getrandom(bytes + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

void AuthManager::postSessionChanged() {
    mainQueue_.runOrPost([&center = center_] { center.post(veskSessionChanged); });
}

// Values of links

std::optional<std::string> AuthManager::value(std::string_view name, bool fragmentOnly,
                                              std::string_view link) {
    auto url = base::Url::parse(link);
    if (!url) return std::nullopt;
    if (!fragmentOnly) {
        if (auto item = firstQueryItem(*url, name); item && *item && !(*item)->empty())
            return **item;
    }
    std::string_view fragment = url->fragment;
    while (!fragment.empty()) {
        auto amp = fragment.find('&');
        std::string_view piece = fragment.substr(0, amp);
        fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
        auto eq = piece.find('=');
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == piece.size()) continue;
        if (piece.substr(0, eq) != name) continue;
        auto decoded = base::percentDecode(piece.substr(eq + 1));
        if (decoded && !decoded->empty()) return decoded;
    }
    return std::nullopt;
}

std::string AuthManager::normalizeCode(std::string_view code) {
    std::string out;
    for (unsigned char c : code) {
        if (std::isspace(c) || c == '-') continue;
        out.push_back(static_cast<char>(std::toupper(c)));
    }
    return out;
}

std::optional<std::string> AuthManager::makeState(const RandomSource& random) {
    unsigned char bytes[32];
    if (!random(bytes, sizeof bytes)) return std::nullopt;
    return base::base64UrlEncode(
        std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Web sign-in

void AuthManager::signIn(Completion completion) {
    base::assertMainThread(&mainQueue_);
    if (sessionActive_) return;
    auto state = makeState(random_);
    if (!state) {
        if (completion) completion(AuthError::couldNotStart());
        return;
    }
    pendingState_ = state;
    sessionActive_ = true;
    std::weak_ptr<AuthManager> weak = weak_from_this();
    bool started = webAuth_.start(config_.signInURL(*state).str(), "zuroru",
                                  [weak, completion](const platform::WebAuthResult& result) {
                                      if (auto self = weak.lock())
                                          self->signInEnded(result.callbackURL, result.cancelled,
                                                            result.error, completion);
                                  });
    if (!started) {
        sessionActive_ = false;
        pendingState_.reset();
        if (completion) completion(AuthError::couldNotStart());
    }
}

void AuthManager::signInEnded(const std::optional<std::string>& callbackURL, bool cancelled,
                              const std::optional<std::string>& error,
                              const Completion& completion) {
    sessionActive_ = false;
    auto finish = [&](const Result& r) {
        if (completion) completion(r);
    };
    if (callbackURL) {
        if (auto token = tokenIn(*callbackURL)) {
            if (consumeState(*callbackURL)) {
                store(*token);
                logAuth(base::LogLevel::Default, "sign-in succeeded (auth session callback)");
                return finish(*token);
            }
            pendingState_.reset();  // the sign-in window has closed: this sign-in is over
            logAuth(base::LogLevel::Error,
                    "sign-in callback refused: state missing or did not match (auth session)");
            report(AuthError::stateMismatch().what(), "Sign-in failed");
            return finish(AuthError::stateMismatch());
        }
        auto url = base::Url::parse(*callbackURL);
        if (auto item = url ? firstQueryItem(*url, "error") : std::nullopt; item && *item) {
            pendingState_.reset();
            logAuth(base::LogLevel::Error, "sign-in failed: the site returned an error callback");
            report(**item, "Sign-in failed");
            return finish(AuthError::site(**item));
        }
    }
    pendingState_.reset();
    logAuth(base::LogLevel::Default, std::string("sign-in ended without a session (") +
                                         (cancelled ? "cancelled" : "no token") + ")");
    if (!cancelled) report(error.value_or(AuthError::noToken().what()), "Sign-in failed");
    if (error) return finish(AuthError::site(*error));
    if (cancelled) return finish(AuthError::site("Sign-in was cancelled."));
    finish(AuthError::noToken());
}

bool AuthManager::consumeState(std::string_view link) {
    pendingStateWasSet_ = pendingState_.has_value();
    if (!pendingState_) return false;
    const std::string& pending = *pendingState_;
    auto received = value("state", false, link);
    if (!received || received->size() != pending.size()) return false;
    // Every byte is compared, so the time taken tells nothing about where they differ.
    unsigned char difference = 0;
    for (size_t i = 0; i < pending.size(); ++i)
        difference |= static_cast<unsigned char>(pending[i] ^ (*received)[i]);
    // Any process can open a link: one with a wrong state must not end the user's sign-in.
    if (difference != 0) return false;
    pendingState_.reset();
    return true;
}

// Links

void AuthManager::handleOpenURL(const std::string& link) {
    base::assertMainThread(&mainQueue_);
    auto url = base::Url::parse(link);
    if (!url) return;
    const std::string scheme = base::asciiLower(url->scheme);
    if (scheme.empty() || (scheme != "zuroru" && scheme != config_.registeredScheme())) return;

    if (base::asciiLower(url->host) == "link") {
        auto code = value("code", false, link);
        if (!code) return report("This setup link has no code.", "Connect failed");
        return redeemLink(*code);
    }

    auto token = tokenIn(link);
    if (!token) return;
    if (consumeState(link)) {
        store(*token);
        logAuth(base::LogLevel::Default, "sign-in succeeded (opened URL callback)");
        return;
    }
    logAuth(base::LogLevel::Error, std::string("sign-in callback refused (opened URL): ") +
                                       (pendingStateWasSet_ ? "state missing or did not match"
                                                            : "no sign-in in progress"));
}

// Setup codes

void AuthManager::promptForCode() {
    base::assertMainThread(&mainQueue_);
    platform::Alert alert;
    alert.message = "Connect with a setup code";
    alert.informative = "Enter the 8-character code from your Vesk setup page.";
    alert.buttons = {"Connect", "Cancel"};
    alert.field = platform::Alert::TextField{"", "K7Q2X9MB", 240, 24};
    alert.activate = true;
    alert.standalone = true;
    std::weak_ptr<AuthManager> weak = weak_from_this();
    dialogs_.show(alert, [weak](const platform::AlertAnswer& answer) {
        auto self = weak.lock();
        if (self && answer.button == 0) self->redeemLink(answer.text);
    });
}

void AuthManager::redeemLink(const std::string& code, Completion completion) {
    base::assertMainThread(&mainQueue_);
    const std::string normalized = normalizeCode(code);
    if (normalized.empty()) {
        if (completion) completion(AuthError::site("Enter the setup code."));
        return;
    }
    if (redeeming_ || confirming_) {
        if (completion) completion(AuthError::couldNotStart());
        return;
    }
    redeeming_ = true;

    platform::HttpRequest request;
    request.method = "POST";
    request.url = config_.relay("/setup/link/redeem").str();
    request.timeoutSeconds = 30;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    json body = {{"code", normalized},
                 {"app", "mac"},
                 {"name", ClientIdentity::computerName()},
                 {"app_version", identity_.appVersion()}};
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);

    std::weak_ptr<AuthManager> weak = weak_from_this();
    calls_.send(std::move(request),
                [weak, completion](std::optional<platform::HttpResponse> response) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->redeemAnswered(response ? response->status : 0, !response,
                                         response ? response->body : std::string(), completion);
                });
}

void AuthManager::redeemAnswered(int status, bool requestFailed, const std::string& body,
                                 const Completion& completion) {
    redeeming_ = false;
    const json object = [&] {
        auto parsed = json::parse(body, nullptr, false);
        return parsed.is_object() ? parsed : json::object();
    }();
    if (status == 200) {
        const json* token = stringMember(object, "token");
        if (token && usableToken(token->get<std::string>())) {
            std::string account = "this account";
            const json* user = object.contains("user") ? &object["user"] : nullptr;
            const json* email = user ? stringMember(*user, "email") : nullptr;
            const json* name = user ? stringMember(*user, "name") : nullptr;
            if (email && !email->get<std::string>().empty())
                account = *email;
            else if (name && !name->get<std::string>().empty())
                account = *name;
            return confirmConnect(*token, account, completion);
        }
    }
    std::string message;
    if (const json* error = stringMember(object, "error");
        error && !error->get<std::string>().empty())
        message = *error;
    else if (requestFailed)
        message = "Vesk could not be reached. Check the connection and try again.";
    else
        message = "That setup code did not work (status " + std::to_string(status) + ").";
    logAuth(base::LogLevel::Error, "setup code refused (status " + std::to_string(status) + ")");
    report(message, "Connect failed");
    if (completion) completion(AuthError::site(message));
}

void AuthManager::confirmConnect(const std::string& token, const std::string& account,
                                 const Completion& completion) {
    confirming_ = true;
    platform::Alert alert;
    alert.message = "Connect " + config_.displayName() + " to " + account + "'s Vesk?";
    alert.informative = "Only connect if you started this from your own setup page.";
    alert.buttons = {"Connect", "Cancel"};
    alert.activate = true;
    alert.standalone = true;
    std::weak_ptr<AuthManager> weak = weak_from_this();
    dialogs_.show(alert, [weak, token, completion](const platform::AlertAnswer& answer) {
        auto self = weak.lock();
        if (!self) return;
        self->confirming_ = false;
        if (answer.button == 0) {
            self->store(token);
            logAuth(base::LogLevel::Default, "connected with a setup code");
            if (completion) completion(token);
        } else {
            self->revoke(token);
            logAuth(base::LogLevel::Default, "setup code connect cancelled; token revoked");
            if (completion) completion(AuthError::site("Cancelled."));
        }
    });
}

void AuthManager::revoke(const std::string& token) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = config_.relay("/auth/logout").str();
    request.timeoutSeconds = 20;
    request.headers = {{"Cookie", "vesk_session=" + token}, {"Content-Type", "application/json"}};
    request.body = "{}";
    calls_.send(std::move(request), [](std::optional<platform::HttpResponse> response) {
        logAuth(base::LogLevel::Default, "revoke after cancel: status " +
                                             std::to_string(response ? response->status : 0) +
                                             " error " + (response ? "false" : "true"));
    });
}

// Storing and signing out

void AuthManager::store(const std::string& token) {
    // Without a working keyring the session lasts only until quit: say so once the write
    // behind has failed.
    std::weak_ptr<AuthManager> weak = weak_from_this();
    keychain_.setToken(token, [weak](bool stored) {
        auto self = weak.lock();
        if (!self || stored) return;
        self->report(
            "The session could not be saved: no keyring (Secret Service) is available, or it "
            "did not answer.",
            "Sign-in failed");
    });
    postSessionChanged();
}

void AuthManager::signOut() {
    base::assertMainThread(&mainQueue_);
    keychain_.setToken(std::nullopt);
    logAuth(base::LogLevel::Default, "signed out");
    postSessionChanged();
}

void AuthManager::report(const std::string& message, const std::string& title) {
    platform::Alert alert;
    alert.message = title;
    alert.informative = message;
    alert.buttons = {"OK"};
    dialogs_.show(alert, [](const platform::AlertAnswer&) {});
}

}  // namespace zuroru
