// The page bridge's message dispatch over any body, for each handler ("vesk", "veskAuth",
// "veskMac") and each kind of frame, on the test doubles of the web page, the sign-in manager
// and a desktop with one app. The first byte picks the handler and the frame; the rest is the
// body as the page posted it (null when it is not JSON, as the web view reads it).
//
// Invariants: a message from a sub-frame or an untrusted origin is refused, once, with the log
// line that names the handler, the origin (and for "veskMac" the frame), and nothing else
// happens; a "veskMac" message is answered exactly once, with a value or a readable error; a
// "vesk" or "veskAuth" message does its own type's job and nothing else (a malformed body or an
// unknown type does nothing at all); every script sent back to the page is one call of the
// bridge's event function with a JSON object on one line, so no text can break out of it.
#include <cmath>
#include <future>
#include <map>
#include <set>

#include "FuzzCheck.h"
#include "MacAppDesk.h"
#include "ServeMain.h"
#include "account/AuthManager.h"
#include "base/Utf8.h"
#include "core/NotificationPermission.h"
#include "desktopapps/MacAppsBridge.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeWebShell.h"
#include "server/ClientIdentity.h"
#include "support/LogCapture.h"
#include "web/WeakMessageHandler.h"
#include "web/WebViewController.h"

using namespace zuroru;
using nlohmann::json;

namespace {

constexpr const char* handlers[] = {"vesk", "veskAuth", MacAppsBridge::handlerName};

struct Frame {
    bool mainFrame;
    const char* protocol;
    const char* host;
};
constexpr Frame frames[] = {
    {true, "https", "vesk.ai"},       {true, "https", "chat.vesk.ai"},
    {false, "https", "vesk.ai"},      {true, "https", "vesk.ai.evil.example"},
    {true, "http", "vesk.ai"},        {true, "", ""},
    {false, "https", "evil.example"}, {true, "https", "notvesk.ai"},
};

constexpr std::string_view emitHead = "window.veskNative && window.veskNative._emit(";

// What the doubles saw one input do, by name.
using Effects = std::map<std::string, size_t>;

// The effects each type of page message may have; any other effect is a fault.
const std::map<std::string, std::set<std::string>>& allowedEffects() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"dictation.start", {"events"}},
        {"dictation.stop", {"events"}},
        {"dictation.cancel", {"events"}},
        {"signIn", {"sign-in windows", "alerts"}},
        {"setupCode", {"alerts"}},
        {"signOut", {"token removed", "cookie clears", "loads"}},
        {"loggedOut", {"token removed", "cookie clears", "loads"}},
        {"haptic", {}},
        {"notifications.request", {"permission requests"}},
        {"voice.active", {"voice", "tool tip removals", "pointer nudges"}},
        {"voice.mode", {"voice", "tool tip removals", "pointer nudges"}},
        {"openExternal", {"opened"}},
        {"notify", {"notifications"}},
        {"badge", {"badges"}},
    };
    return table;
}

struct Web {
    Web() : server(fake), identity(fake.bundle) { server.keychain.setToken("tok"); }

    fakes::FakePlatform fake;
    fakes::FakeServer server;
    ClientIdentity identity;
    fuzz::MacAppDesk desk;
};

// The objects one input works on, fresh each time; the doubles of the desktop and the token
// store are kept from input to input (they take threads to make).
struct Page {
    explicit Page(Web& web) : web(web) {
        web.desk.reset();
        if (web.server.keychain.token() != "tok") web.server.keychain.setToken("tok");
        web.fake.mainQueue.drain();
        auth = std::make_shared<AuthManager>(
            AuthManager::Services{web.server.config, web.server.keychain, web.identity,
                                  web.fake.mainQueue, web.fake.center, web.fake.http, shell.dialogs,
                                  shell.webAuth},
            [](std::function<void(std::stop_token)> work) { work({}); });
        controller = WebViewController::make(
            page, {web.server.config, web.server.keychain, *auth, web.identity, web.fake.mainQueue,
                   web.fake.center, web.fake.clock, notifications});
        controller->onPageNotify = [this](const std::string& title, const std::string& body,
                                          const std::optional<std::string>& session) {
            notified.push_back({title, body, session});
        };
        controller->onBadge = [this](long long n) { badges.push_back(n); };
        controller->onVoiceMode = [this](bool on) { voice.push_back(on); };
        permissionsBefore = web.fake.notifier.permissionRequests;
    }

    // Runs what the message left for later: main-thread work, delayed work, the engine's
    // completions.
    void settle() {
        for (int round = 0; round < 10; ++round) {
            web.fake.mainQueue.drain();
            page.complete();
            if (!web.fake.mainQueue.runNextDelayed() && page.later.empty()) return;
        }
        FUZZ_CHECK(false && "work kept posting more work");
    }

    Effects effects() const {
        size_t events = 0, otherScripts = 0;
        for (const auto& s : page.scripts) (s.starts_with(emitHead) ? events : otherScripts)++;
        const auto& rig = web.desk.rig;
        return {
            {"events", events},
            {"other scripts", otherScripts},
            {"script calls", page.calls.size()},
            {"opened", page.opened.size()},
            {"loads", page.loads.size()},
            {"reloads", size_t(page.reloads)},
            {"cookie clears", page.clears.size()},
            {"cookies set", page.setCookies.size()},
            {"tool tip removals", size_t(page.toolTipRemovals)},
            {"pointer nudges", size_t(page.nudges)},
            {"focuses", size_t(page.focuses)},
            {"sign-in windows", shell.webAuth.starts.size()},
            {"alerts", shell.dialogs.shown.size()},
            {"token removed", web.server.keychain.token() ? 0u : 1u},
            {"permission requests",
             size_t(web.fake.notifier.permissionRequests - permissionsBefore)},
            {"notifications", notified.size()},
            {"badges", badges.size()},
            {"voice", voice.size()},
            {"requests", web.fake.http.requests.size()},
            {"input events", rig.input.events.size()},
            {"launches", rig.catalog.launched.size()},
            {"activations", rig.windows.activated.size()},
        };
    }

    struct Notified {
        std::string title, body;
        std::optional<std::string> session;
    };
    Web& web;
    fakes::FakeWebShell shell;
    fakes::FakeWebPage page;
    NotificationPermission notifications{web.fake.preferences, web.fake.notifier};
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<WebViewController> controller;
    std::vector<Notified> notified;
    std::vector<long long> badges;
    std::vector<bool> voice;
    int permissionsBefore = 0;
};

std::optional<std::string> stringMember(const json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Every script sent back is the event function called with one JSON object, on one line.
void checkScripts(const Page& p) {
    for (const auto& s : p.page.scripts) {
        FUZZ_CHECK(s.starts_with(emitHead) && s.ends_with(");"));
        FUZZ_CHECK(s.find_first_of("\n\r") == std::string::npos);
        FUZZ_CHECK(s.find("\u2028") == std::string::npos && s.find("\u2029") == std::string::npos);
        const auto event =
            json::parse(s.substr(emitHead.size(), s.size() - emitHead.size() - 2), nullptr, false);
        FUZZ_CHECK(event.is_object() && stringMember(event, "type"));
    }
}

// What an obeyed "vesk" message of a known type did, beyond staying within its effects.
void checkJob(const std::string& type, const json& message, const Page& p, const Effects& e) {
    if (type == "dictation.start") FUZZ_CHECK(e.at("events") == 2);
    if (type == "dictation.stop" || type == "dictation.cancel") FUZZ_CHECK(e.at("events") == 1);
    if (type == "signOut" || type == "loggedOut") FUZZ_CHECK(e.at("token removed") == 1);
    if (type == "notifications.request") FUZZ_CHECK(e.at("permission requests") == 1);
    if (type == "voice.active" || type == "voice.mode") {
        auto on = message.find("on");
        const bool wanted = on != message.end() && on->is_boolean() && on->get<bool>();
        FUZZ_CHECK(p.voice == std::vector<bool>{wanted});
        FUZZ_CHECK((e.at("tool tip removals") > 0) == wanted);
    }
    if (type == "openExternal") {
        FUZZ_CHECK(e.at("opened") <= 1);
        if (e.at("opened") == 1) {
            const auto url = stringMember(message, "url");
            FUZZ_CHECK(url && p.page.opened[0] == *url);
            const auto parsed = base::Url::parse(*url);
            FUZZ_CHECK(parsed && AppConfig::isOpenableExternally(*parsed, true));
        }
    }
    if (type == "notify") {
        FUZZ_CHECK(p.notified.size() == 1);
        const auto& n = p.notified[0];
        FUZZ_CHECK(n.title ==
                   stringMember(message, "title").value_or(p.web.server.config.displayName()));
        FUZZ_CHECK(n.body == stringMember(message, "body").value_or(""));
        FUZZ_CHECK(!n.session ||
                   (!n.session->empty() && n.session == stringMember(message, "session")));
    }
    if (type == "badge") {
        FUZZ_CHECK(p.badges.size() == 1);
        const long long shown = p.badges[0];
        auto count = message.find("count");
        const double asked =
            count != message.end() && count->is_number() ? count->get<double>() : 0;
        // The page's count cut to a whole number; 0 for what no whole number can hold.
        if (std::isfinite(asked) && std::fabs(asked) < 9.2e18)
            FUZZ_CHECK(std::fabs(double(shown) - asked) < 1 &&
                       (shown == 0 || (shown > 0) == (asked > 0)));
        else
            FUZZ_CHECK(shown == 0);
    }
}

void dispatchToPage(Page& p, const char* name, const ScriptMessage& message, bool obeyed) {
    WeakMessageHandler handler(name, p.controller, p.web.server.config);
    handler.receive(message);
    p.settle();
    const Effects e = p.effects();
    checkScripts(p);

    // What the handler handed on: "veskAuth" turns every body into a sign-in or a sign-out.
    const json handed = std::string(name) == "veskAuth"
                            ? WeakMessageHandler::authMessage(message.body)
                            : message.body;
    const std::string type = obeyed ? stringMember(handed, "type").value_or("") : "";
    const auto& table = allowedEffects();
    const auto row = table.find(type);
    for (const auto& [effect, count] : e) {
        const bool allowed = row != table.end() && row->second.count(effect);
        if (!allowed && count != 0) {
            std::fprintf(stderr, "unexpected effect for type \"%s\": %s x%zu\n", type.c_str(),
                         effect.c_str(), count);
            FUZZ_CHECK(allowed);
        }
    }
    if (row != table.end()) checkJob(type, handed, p, e);
}

void dispatchToDesk(Page& p, const ScriptMessage& message, bool obeyed) {
    auto& rig = p.web.desk.rig;
    MacAppsBridge bridge({.host = *rig.host,
                          .mainQueue = rig.mainQueue,
                          .consent = rig.consent,
                          .config = p.web.server.config});
    std::vector<MacAppsBridge::Reply> replies;
    const auto grantsBefore = rig.grants.list();
    bridge.receive(message, [&](const MacAppsBridge::Reply& r) { replies.push_back(r); });
    // The work and its reply come through the host's queue: wait for the queue to pass a mark
    // posted after it, then for the main thread's share.
    std::promise<void> passed;
    auto mark = passed.get_future();
    rig.host->queue().post([&passed] { passed.set_value(); });
    fuzz::serveMainUntil(rig.mainQueue, [&] {
        return mark.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });

    FUZZ_CHECK(replies.size() == 1);
    const auto& reply = replies[0];
    // Exactly one of a value, an error and a route's answer as text.
    FUZZ_CHECK(int(reply.value.has_value()) + int(reply.error.has_value()) +
                   int(reply.routed.has_value()) ==
               1);
    if (reply.error) FUZZ_CHECK(!reply.error->empty() && base::isValidUtf8(*reply.error));
    const std::string type = stringMember(message.body, "type").value_or("");
    const auto& allowed = MacAppsBridge::allowedTypes();
    const bool known = std::find(allowed.begin(), allowed.end(), type) != allowed.end();
    if (!obeyed || !known) {
        FUZZ_CHECK(reply.error == "not allowed");
    } else if (reply.value) {
        FUZZ_CHECK(type == "list" ? reply.value->is_array() : reply.value->is_object());
        // A route's answer comes as text; a value is its fallback.
        if (type == "route") FUZZ_CHECK(reply.value->contains("fallback"));
    } else if (reply.routed) {
        FUZZ_CHECK(type == "route");
        FUZZ_CHECK(nlohmann::json::parse(reply.routed->body, nullptr, false).is_object());
    }

    // Nothing of the page's side moves, and the desktop only for the types that act on it.
    const Effects e = p.effects();
    const bool acts = obeyed && (type == "route" || type == "open" || type == "front");
    for (const auto& [effect, count] : e) {
        const bool desktop =
            effect == "input events" || effect == "launches" || effect == "activations";
        FUZZ_CHECK(count == 0 || (desktop && acts));
    }
    // Only the person's answer grants an app: no message writes one.
    FUZZ_CHECK(rig.grants.list() == grantsBefore);
    FUZZ_CHECK(p.web.desk.nothingHeld());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Web web;
    testsupport::LogCapture logs;
    Page p(web);

    const char* name = handlers[data[0] % std::size(handlers)];
    const Frame& frame = frames[(data[0] / std::size(handlers)) % std::size(frames)];
    ScriptMessage message;
    message.body = json::parse(fuzz::text(data + 1, size - 1), nullptr, false);
    if (message.body.is_discarded()) message.body = nullptr;
    message.isMainFrame = frame.mainFrame;
    message.protocol = frame.protocol;
    message.host = frame.host;
    const bool obeyed =
        frame.mainFrame && web.server.config.isTrustedOrigin(frame.protocol, frame.host);

    const bool desk = std::string(name) == MacAppsBridge::handlerName;
    if (desk)
        dispatchToDesk(p, message, obeyed);
    else
        dispatchToPage(p, name, message, obeyed);

    // A refusal is logged once, naming the handler and the origin (and for the desktop bridge
    // the frame); an obeyed message is never logged as refused.
    const std::string origin = std::string(frame.protocol) + "://" + frame.host;
    const std::string refusal =
        desk ? "ZuroRU: veskMac refused a message from " + origin +
                   " (main frame: " + (frame.mainFrame ? "true" : "false") + ")"
             : "ZuroRU: refused a " + std::string(name) + " message from " + origin;
    const bool typed =
        message.body.is_object() &&
        std::find(MacAppsBridge::allowedTypes().begin(), MacAppsBridge::allowedTypes().end(),
                  stringMember(message.body, "type").value_or("")) !=
            MacAppsBridge::allowedTypes().end();
    const bool refused = !obeyed || (desk && !typed);
    // Lines that begin as refusals (the page's own text may appear inside other lines).
    const std::string head = desk ? "ZuroRU: veskMac refused a message from "
                                  : "ZuroRU: refused a " + std::string(name) + " message from ";
    size_t refusals = 0, exact = 0;
    for (const auto& line : logs.lines()) {
        refusals += line.message.starts_with(head);
        exact += line.message == refusal;
    }
    FUZZ_CHECK(refusals == (refused ? 1u : 0u));
    if (refused) FUZZ_CHECK(exact == 1);
    return 0;
}
