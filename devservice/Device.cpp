// Devices: POST /device/register, GET /device/commands?device=ID&wait=S (a long poll that
// answers as soon as a command is queued for the device, or {"commands": []} after the hold),
// POST /device/result.
// Control: POST /_dev/device/commands (queue), GET /_dev/device/commands (still queued),
// GET /_dev/device/results, GET /_dev/device/registrations, POST /_dev/device/config.
#include <algorithm>
#include <memory>
#include <optional>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

struct Queued {
    std::optional<std::string> device;  // absent: the next poll of any device takes it
    json command;                       // delivered as it is, even when malformed
};

struct DeviceState {
    std::vector<Queued> queue;
    std::vector<json> registrations;
    std::vector<json> results;
    std::optional<int> holdMs;  // overrides the poll's own "wait"
    int counter = 0;            // command ids; kept across resets
};

constexpr int kMaxHoldMs = 30000;

bool takesFor(const Queued& q, const std::string& device) {
    return !q.device || *q.device == device;
}

Answer poll(Service& s, DeviceState& st, const Call& c) {
    const auto device = c.query.find("device");
    if (device == c.query.end() || device->second.empty())
        return Answer::error(400, "the \"device\" query item is missing");
    int holdMs = 0;
    if (auto wait = c.query.find("wait"); wait != c.query.end()) {
        try {
            holdMs = std::clamp(std::stoi(wait->second), 0, kMaxHoldMs / 1000) * 1000;
        } catch (const std::exception&) {
            return Answer::error(400, "\"wait\" must be a number of seconds");
        }
    }
    auto lock = s.store().lock();
    if (st.holdMs) holdMs = *st.holdMs;
    auto ready = [&] {
        return std::any_of(st.queue.begin(), st.queue.end(),
                           [&](const Queued& q) { return takesFor(q, device->second); });
    };
    s.store().waitUntil(lock, SteadyClock::now() + std::chrono::milliseconds(holdMs), ready);
    json commands = json::array();
    std::erase_if(st.queue, [&](const Queued& q) {
        if (!takesFor(q, device->second)) return false;
        commands.push_back(q.command);
        return true;
    });
    return Answer::ok({{"commands", commands}});
}

Answer registerDevice(Service& s, DeviceState& st, const Call& c) {
    if (!c.body.is_object() || !c.body.contains("device_id") || !c.body["device_id"].is_string())
        return Answer::error(400, "a registration needs \"device_id\"");
    json entry = c.body;
    entry["token"] = c.token;
    auto lock = s.store().lock();
    entry["at_ms"] = s.store().elapsedMs();
    st.registrations.push_back(entry);
    s.store().notifyAll();
    return Answer::ok({{"ok", true}, {"device_id", c.body["device_id"]}});
}

Answer postResult(Service& s, DeviceState& st, const Call& c) {
    if (!c.body.is_object() || !c.body.contains("id"))
        return Answer::error(400, "a result needs \"id\"");
    json entry = c.body;
    auto lock = s.store().lock();
    entry["at_ms"] = s.store().elapsedMs();
    st.results.push_back(entry);
    s.store().notifyAll();
    return Answer::ok({{"ok", true}});
}

// Queues {"kind", "args", "id"?}, a raw {"command": any JSON}, or a batch {"commands": [...]}
// of either, delivered together; "device" (at the top) limits them to one device.
Answer queue(Service& s, DeviceState& st, const Call& c) {
    const json& b = c.body;
    if (!b.is_object()) return Answer::error(400, "the body must be a JSON object");
    if (b.contains("device") && !b["device"].is_string())
        return Answer::error(400, "\"device\" must be text");
    const json items = b.contains("commands") ? b["commands"] : json::array({b});
    if (!items.is_array() || items.empty())
        return Answer::error(400, "\"commands\" must be a non-empty array");
    auto lock = s.store().lock();
    json queued = json::array();
    std::vector<Queued> batch;
    for (const auto& item : items) {
        Queued q;
        if (b.contains("device")) q.device = b["device"].get<std::string>();
        if (item.is_object() && item.contains("command")) {
            q.command = item["command"];
        } else if (item.is_object() && item.contains("kind")) {
            q.command = {{"id", item.contains("id") ? item["id"]
                                                    : json("cmd-" + std::to_string(++st.counter))},
                         {"kind", item["kind"]},
                         {"args", item.value("args", json::object())}};
        } else {
            return Answer::error(400, "a command needs \"kind\" (or a raw \"command\")");
        }
        queued.push_back(q.command);
        batch.push_back(std::move(q));
    }
    st.queue.insert(st.queue.end(), batch.begin(), batch.end());
    s.store().notifyAll();
    return Answer::ok({{"queued", queued}});
}

// A list that may wait: with wait_ms the answer is held until it has at least `count` entries
// (default 1).
Answer waitingList(Service& s, const Call& c, const char* name, const std::vector<json>& list) {
    size_t count = 1;
    int waitMs = 0;
    try {
        if (c.query.count("count")) count = std::stoul(c.query.at("count"));
        if (c.query.count("wait_ms"))
            waitMs = std::clamp(std::stoi(c.query.at("wait_ms")), 0, 120000);
    } catch (const std::exception&) {
        return Answer::error(400, "\"count\" and \"wait_ms\" must be numbers");
    }
    auto lock = s.store().lock();
    if (waitMs > 0)
        s.store().waitUntil(lock, SteadyClock::now() + std::chrono::milliseconds(waitMs),
                            [&] { return list.size() >= count; });
    return Answer::ok({{name, list}});
}

void install(Service& s) {
    auto st = std::make_shared<DeviceState>();
    s.store().onReset([st] {
        const int counter = st->counter;
        *st = DeviceState{};
        st->counter = counter;
    });

    s.api("POST", "/device/register",
          [&s, st](const Call& c) { return registerDevice(s, *st, c); });
    s.api("GET", "/device/commands", [&s, st](const Call& c) { return poll(s, *st, c); });
    s.api("POST", "/device/result", [&s, st](const Call& c) { return postResult(s, *st, c); });

    s.control("POST", "/_dev/device/commands",
              [&s, st](const Call& c) { return queue(s, *st, c); });
    s.control("GET", "/_dev/device/commands", [&s, st](const Call&) {
        auto lock = s.store().lock();
        json list = json::array();
        for (const auto& q : st->queue)
            list.push_back(
                {{"device", q.device ? json(*q.device) : json(nullptr)}, {"command", q.command}});
        return Answer::ok({{"commands", list}});
    });
    s.control("GET", "/_dev/device/results",
              [&s, st](const Call& c) { return waitingList(s, c, "results", st->results); });
    s.control("GET", "/_dev/device/registrations", [&s, st](const Call& c) {
        return waitingList(s, c, "registrations", st->registrations);
    });
    // {"hold_ms": n} holds every poll that long instead of its "wait"; null restores "wait".
    s.control("POST", "/_dev/device/config", [&s, st](const Call& c) {
        if (!c.body.is_object() || !c.body.contains("hold_ms") ||
            !(c.body["hold_ms"].is_null() ||
              (c.body["hold_ms"].is_number_integer() && c.body["hold_ms"] >= 0 &&
               c.body["hold_ms"] <= kMaxHoldMs)))
            return Answer::error(400, "give \"hold_ms\": 0-30000 or null");
        auto lock = s.store().lock();
        st->holdMs = c.body["hold_ms"].is_null() ? std::nullopt
                                                 : std::optional(c.body["hold_ms"].get<int>());
        return Answer::ok({{"hold_ms", c.body["hold_ms"]}});
    });
}

[[maybe_unused]] const bool registered = registerArea("device", &install);

}  // namespace
}  // namespace devservice
