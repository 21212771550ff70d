// The control API's common part: health, sessions, recorded requests, faults and reset.
// Areas add their own control endpoints in their files.
#include <chrono>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

// Filters of GET /_dev/requests: method, route (exact), prefix (of the route), relay (true or
// false) and since (a sequence number; only later entries).
bool selected(const json& entry, const std::map<std::string, std::string>& q) {
    auto has = [&](const char* k) { return q.count(k) > 0; };
    if (has("method") && entry["method"] != q.at("method")) return false;
    if (has("route") && entry["route"] != q.at("route")) return false;
    if (has("prefix") && entry["route"].get<std::string>().rfind(q.at("prefix"), 0) != 0)
        return false;
    if (has("relay") && entry["relay"].get<bool>() != (q.at("relay") == "true")) return false;
    if (has("since") && entry["seq"].get<std::uint64_t>() <= std::stoull(q.at("since")))
        return false;
    return true;
}

json selection(Store& store, const std::map<std::string, std::string>& q) {
    json list = json::array();
    for (const auto& entry : store.requests())
        if (selected(entry, q)) list.push_back(entry);
    return list;
}

Answer listRequests(Service& s, const Call& c) {
    auto& store = s.store();
    int waitMs = 0;
    try {
        if (c.query.count("since")) (void)std::stoull(c.query.at("since"));
        if (c.query.count("wait_ms")) waitMs = std::stoi(c.query.at("wait_ms"));
    } catch (const std::exception&) {
        return Answer::error(400, "\"since\" and \"wait_ms\" must be numbers");
    }
    if (waitMs < 0 || waitMs > 120000) return Answer::error(400, "\"wait_ms\" must be 0-120000");
    auto lock = store.lock();
    // With wait_ms the answer waits until at least one request matches (or the time is up).
    if (waitMs > 0) {
        store.waitUntil(lock, SteadyClock::now() + std::chrono::milliseconds(waitMs),
                        [&] { return !selection(store, c.query).empty(); });
    }
    return Answer::ok({{"requests", selection(store, c.query)}});
}

void install(Service& s) {
    s.control("GET", "/_dev/health", [&s](const Call&) {
        json names = json::array();
        for (const auto& a : areas()) names.push_back(a.name);
        return Answer::ok({{"ok", true},
                           {"service", "vesk-devservice"},
                           {"port", s.port()},
                           {"areas", names},
                           {"note", "local stand-in for the Vesk service"}});
    });

    s.control("POST", "/_dev/tokens", [&s](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok({{"token", s.store().newToken()}});
    });
    s.control("GET", "/_dev/tokens", [&s](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok({{"tokens", s.store().tokens()}});
    });
    s.control("DELETE", "/_dev/tokens/(.+)", [&s](const Call& c) {
        auto lock = s.store().lock();
        return Answer::ok({{"revoked", s.store().revokeToken(c.captures[0])}});
    });

    s.control("GET", "/_dev/requests", [&s](const Call& c) { return listRequests(s, c); });
    s.control("DELETE", "/_dev/requests", [&s](const Call&) {
        auto lock = s.store().lock();
        s.store().clearRequests();
        return Answer::ok({{"ok", true}});
    });

    s.control("POST", "/_dev/faults", [&s](const Call& c) {
        auto parsed = Fault::fromJson(c.body);
        if (auto* err = std::get_if<std::string>(&parsed)) return Answer::error(400, *err);
        auto lock = s.store().lock();
        s.store().faults().push_back(std::get<Fault>(parsed));
        return Answer::ok(
            {{"fault", std::get<Fault>(parsed).toJson()}, {"count", s.store().faults().size()}});
    });
    s.control("GET", "/_dev/faults", [&s](const Call&) {
        auto lock = s.store().lock();
        json list = json::array();
        for (const auto& f : s.store().faults()) list.push_back(f.toJson());
        return Answer::ok({{"faults", list}});
    });
    s.control("DELETE", "/_dev/faults", [&s](const Call&) {
        auto lock = s.store().lock();
        s.store().faults().clear();
        return Answer::ok({{"ok", true}});
    });

    s.control("POST", "/_dev/reset", [&s](const Call&) {
        auto lock = s.store().lock();
        s.store().reset();
        return Answer::ok({{"ok", true}});
    });
}

[[maybe_unused]] const bool registered = registerArea("control", &install);

}  // namespace
}  // namespace devservice
