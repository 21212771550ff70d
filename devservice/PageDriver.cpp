// The page driver and the bridge test pages.
// Pages: GET /page/commands?page=<instance> (the chat page's long poll for commands) and
// POST /page/commands/ack {"id", "page"} (the page takes one before running it; the same page
// may ask again),
// GET /frame (a page for iframes that looks for the bridge), GET /page/download?name=&size=
// (a file to download), GET /page/signin-mode (what the sign-in page does by itself).
// Control: POST /_dev/page/commands {"action", ...}, GET /_dev/page/commands,
// POST /_dev/signin-mode {"follow": "none"|"ok"|"error"|"wrong-state"}.
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "Areas.h"
#include "PageDriver.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

struct DriverState {
    std::vector<json> pending;     // commands not yet handed to a page
    std::vector<json> issued;      // every command, for GET /_dev/page/commands
    std::map<json, json> takenBy;  // command id -> the page instance that took it
    std::string current;           // the page instance that polled last
    std::int64_t nextId = 1;
    std::string follow = "none";
};

const std::set<std::string> kActions = {"native",   "call",    "post",     "voice",    "click",
                                        "store",    "fetch",   "frames",   "navigate", "open",
                                        "dialog",   "replace", "macFetch", "macPost",  "macDesk",
                                        "macInput", "pickFile"};

// The newest page wins: a page that polls takes over from the one before (which is reloading
// or gone), and commands wait until some page collects them.
Answer pollCommands(Service& s, DriverState& st, const Call& c) {
    const std::string page = c.query.count("page") ? c.query.at("page") : "";
    if (page.empty()) return Answer::error(400, "\"page\" is required");
    auto lock = s.store().lock();
    if (st.current != page) {
        st.current = page;
        s.store().notifyAll();  // ends the previous page's poll
    }
    s.store().waitUntil(lock, SteadyClock::now() + std::chrono::seconds(20),
                        [&] { return st.current != page || !st.pending.empty(); });
    if (st.current != page) return Answer::ok({{"commands", json::array()}, {"replaced", true}});
    // Handed out until taken (POST /page/commands/ack): a poll cut off by a navigation loses
    // nothing.
    return Answer::ok({{"commands", st.pending}}).header("Cache-Control", "no-store");
}

Answer download(const Call& c) {
    const std::string name = c.query.count("name") ? c.query.at("name") : "download.bin";
    size_t size = 1024;
    if (c.query.count("size")) {
        try {
            size = std::stoul(c.query.at("size"));
        } catch (const std::exception&) {
            return Answer::error(400, "\"size\" must be a number");
        }
    }
    if (size > (64u << 20)) return Answer::error(400, "\"size\" is at most 64 MiB");
    std::string body(size, 'x');
    for (size_t i = 0; i < size; ++i) body[i] = "stand-in download\n"[i % 18];
    std::string quoted;
    for (char ch : name) quoted += (ch == '"' || ch == '\\') ? '_' : ch;
    return Answer::raw(200, body, "application/octet-stream")
        .header("Content-Disposition", "attachment; filename=\"" + quoted + "\"");
}

void install(Service& s) {
    auto st = std::make_shared<DriverState>();
    s.store().onReset([st] { *st = DriverState{}; });

    s.page("GET", "/page/commands", [&s, st](const Call& c) { return pollCommands(s, *st, c); });
    s.page("POST", "/page/commands/ack", [&s, st](const Call& c) {
        if (!c.body.is_object() || !c.body.contains("id"))
            return Answer::error(400, "send {\"id\": command id}");
        auto lock = s.store().lock();
        auto& pending = st->pending;
        const json page = c.body.value("page", json());
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if ((*it)["id"] != c.body["id"]) continue;
            pending.erase(it);
            st->takenBy[c.body["id"]] = page;
            return Answer::ok({{"taken", true}});
        }
        // The same page asking again (its answer was cut off) still has it.
        auto taken = st->takenBy.find(c.body["id"]);
        if (taken != st->takenBy.end() && !page.is_null() && taken->second == page)
            return Answer::ok({{"taken", true}});
        return Answer::error(409, "that command was taken already");
    });
    s.page("GET", "/frame", [](const Call&) { return Answer::html(probeFramePage()); });
    s.page("GET", "/page/download", [](const Call& c) { return download(c); });
    s.page("GET", "/page/signin-mode", [&s, st](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok({{"follow", st->follow}}).header("Cache-Control", "no-store");
    });

    s.control("POST", "/_dev/page/commands", [&s, st](const Call& c) {
        if (!c.body.is_object() || !c.body.contains("action") || !c.body["action"].is_string())
            return Answer::error(400, "send {\"action\": name, ...}");
        if (!kActions.count(c.body["action"].get<std::string>()))
            return Answer::error(400, "unknown action");
        if (c.body.contains("id")) return Answer::error(400, "\"id\" is given by the service");
        auto lock = s.store().lock();
        json command = c.body;
        command["id"] = st->nextId++;
        st->pending.push_back(command);
        st->issued.push_back(command);
        s.store().notifyAll();
        return Answer::ok({{"id", command["id"]}});
    });
    s.control("GET", "/_dev/page/commands", [&s, st](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok(
            {{"issued", st->issued}, {"pending", st->pending}, {"page", st->current}});
    });
    s.control("POST", "/_dev/signin-mode", [&s, st](const Call& c) {
        static const std::set<std::string> modes = {"none", "ok", "error", "wrong-state"};
        if (!c.body.is_object() || !c.body.contains("follow") || !c.body["follow"].is_string() ||
            !modes.count(c.body["follow"].get<std::string>()))
            return Answer::error(400, "\"follow\" is one of none, ok, error, wrong-state");
        auto lock = s.store().lock();
        st->follow = c.body["follow"];
        return Answer::ok({{"follow", st->follow}});
    });
}

[[maybe_unused]] const bool registered = registerArea("page driver", &install);

}  // namespace
}  // namespace devservice
