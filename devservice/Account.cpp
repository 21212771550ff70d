// Account: POST /setup/link/redeem (no session needed: a setup code buys one) and
// POST /auth/logout (revokes the cookie's session).
// Control: POST /_dev/setup-codes (issue), GET /_dev/setup-codes, GET /_dev/logouts.
#include <memory>
#include <random>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

// Keeps setup codes and trades each one, once, for a session token; it also logs every logout
// request. The handlers work on one AccountState, held through a shared pointer, and touch it only
// under the store's lock. A code moves from issue, which appends it unredeemed, to redeem, which
// marks it used and stores the token and request body in the same entry. The two GET control
// routes read these records back, and a reset of the store empties both lists.
struct SetupCode {
    std::string code;
    json user;  // null: the answer names no user
    bool redeemed = false;
    std::string token;  // the session it bought
    json request;       // the redeem request's body
};

// Redeemed codes stay in the list. That is how a second try gets 410 rather than 404, and why a
// used code cannot be issued again before a reset.
struct AccountState {
    std::vector<SetupCode> codes;
    std::vector<json> logouts;
};

std::string newCode() {
    // Eight characters without look-alikes (no 0/O, 1/I/L), like a code read off a screen.
    static const char alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    // One generator per thread, so issue can call newCode before it takes the store's lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing NUL, hence the 2: for 31 characters
    // sizeof is 32 and the picks run from 0 to 30.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string code;
    for (int i = 0; i < 8; ++i) code.push_back(alphabet[pick(random)]);
    return code;
}

json codeJson(const SetupCode& c) {
    return {{"code", c.code},
            {"user", c.user},
            {"redeemed", c.redeemed},
            {"token", c.redeemed ? json(c.token) : json(nullptr)},
            {"request", c.request}};
}

Answer redeem(Service& s, AccountState& st, const Call& c) {
    if (!c.body.is_object() || !c.body.contains("code") || !c.body["code"].is_string())
        return Answer::error(400, "Send the setup code as \"code\".");
    const std::string code = c.body["code"].get<std::string>();
    // The lock covers both the check of redeemed and its change, so two requests with the same
    // code cannot both get a token.
    auto lock = s.store().lock();
    for (auto& entry : st.codes) {
        if (entry.code != code) continue;
        if (entry.redeemed) return Answer::error(410, "This setup code was already used.");
        entry.redeemed = true;
        entry.token = s.store().newToken();
        entry.request = c.body;
        json answer = {{"token", entry.token}};
        // A null user leaves the key out of the answer instead of sending null.
        if (!entry.user.is_null()) answer["user"] = entry.user;
        return Answer::ok(answer);
    }
    return Answer::error(404, "That setup code is not valid.");
}

Answer logout(Service& s, AccountState& st, const Call& c) {
    auto lock = s.store().lock();
    // An empty token is not looked up and counts as not revoked. The attempt is still recorded and
    // the cookie still cleared.
    const bool revoked = !c.token.empty() && s.store().revokeToken(c.token);
    st.logouts.push_back(
        {{"token", c.token}, {"revoked", revoked}, {"at_ms", s.store().elapsedMs()}});
    s.store().notifyAll();
    return Answer::ok({{"ok", true}, {"revoked", revoked}})
        .header("Set-Cookie", "vesk_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
}

// {"code": text (default: a new one), "user": object or null (default: a stand-in user)}
Answer issue(Service& s, AccountState& st, const Call& c) {
    // A null body counts as {}, which gives a new code with the default user.
    const json b = c.body.is_null() ? json::object() : c.body;
    if (!b.is_object()) return Answer::error(400, "the body must be a JSON object");
    if (b.contains("code") && (!b["code"].is_string() || b["code"].get<std::string>().empty()))
        return Answer::error(400, "\"code\" must be non-empty text");
    if (b.contains("user") && !b["user"].is_null() && !b["user"].is_object())
        return Answer::error(400, "\"user\" must be an object or null");
    SetupCode entry;
    entry.code = b.contains("code") ? b["code"].get<std::string>() : newCode();
    // An explicit null is kept and differs from a missing key: null means redeem names no user,
    // missing means the default one.
    entry.user = b.contains("user")
                     ? b["user"]
                     : json{{"email", "someone@example.org"}, {"name", "Stand-in User"}};
    auto lock = s.store().lock();
    // Checked under the same lock as the push, so codes stay unique. Generated codes pass through
    // here too.
    for (const auto& existing : st.codes)
        if (existing.code == entry.code) return Answer::error(409, "that code exists already");
    st.codes.push_back(entry);
    return Answer::ok(codeJson(entry));
}

void install(Service& s) {
    auto st = std::make_shared<AccountState>();
    // Assigns through the pointer, because the handlers below hold this same object; a new object
    // would leave them on the old one.
    s.store().onReset([st] { *st = AccountState{}; });

    s.api(
        "POST", "/setup/link/redeem", [&s, st](const Call& c) { return redeem(s, *st, c); },
        Access::open);
    s.api(
        "POST", "/auth/logout", [&s, st](const Call& c) { return logout(s, *st, c); },
        Access::open);

    s.control("POST", "/_dev/setup-codes", [&s, st](const Call& c) { return issue(s, *st, c); });
    s.control("GET", "/_dev/setup-codes", [&s, st](const Call&) {
        auto lock = s.store().lock();
        json list = json::array();
        for (const auto& c : st->codes) list.push_back(codeJson(c));
        return Answer::ok({{"codes", list}});
    });
    s.control("GET", "/_dev/logouts", [&s, st](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok({{"logouts", st->logouts}});
    });
}

[[maybe_unused]] const bool registered = registerArea("account", &install);

}  // namespace
}  // namespace devservice
