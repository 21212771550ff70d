#include "device/DeviceAgent.h"

#include <algorithm>

#include "base/Log.h"
#include "base/Url.h"
#include "base/Uuid.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"

namespace zuroru {

using nlohmann::json;

namespace {

bool isClientError(const VeskAPI::Failure& f) {
    return f.kind() == VeskAPI::Failure::Kind::http && f.status() >= 400 && f.status() <= 499;
}

// The commands of a poll answer, moved out of it: none unless "commands" is an array of objects.
std::vector<json> commandsOf(json& answer) {
    auto it = answer.find("commands");
    if (it == answer.end() || !it->is_array()) return {};
    for (const auto& c : *it)
        if (!c.is_object()) return {};
    return std::vector<json>(std::make_move_iterator(it->begin()),
                             std::make_move_iterator(it->end()));
}

}  // namespace

DeviceAgent::Server DeviceAgent::veskServer(const Keychain& keychain, const VeskAPI& api) {
    return {[&keychain] { return keychain.token().has_value(); },
            [&api](const std::string& method, const std::string& path,
                   const std::optional<json>& body, double timeout,
                   std::stop_token stop) { return api.call(method, path, body, timeout, stop); }};
}

DeviceAgent::DeviceAgent(const DeviceServices& services, const DeviceCommands& commands,
                         Server server, ClientIdentity identity)
    : s_(services),
      commands_(commands),
      server_(std::move(server)),
      identity_(std::move(identity)) {}

DeviceAgent::~DeviceAgent() {
    stop();
}

void DeviceAgent::start() {
    if (started_) return;
    poller_ = newPoller();
    started_ = tasks_.run([this](std::stop_token stop) { poll(*poller_, stop, true); });
}

bool DeviceAgent::stop(std::chrono::milliseconds timeout) {
    return tasks_.stop(timeout);
}

std::string DeviceAgent::deviceID() {
    auto& prefs = s_.preferences;
    if (auto stored = prefs.string(VeskState::deviceIDKey); stored && !stored->empty())
        return *stored;
    std::string id = "mac-" + base::asciiLower(base::newUuid()).substr(0, 12);
    prefs.set(VeskState::deviceIDKey, id);
    return id;
}

void DeviceAgent::status(const std::string& text) {
    auto& state = s_.state;
    s_.mainQueue.post([&state, text] { state.setDeviceStatus(text); });
}

void DeviceAgent::registerDevice(const std::string& id, std::stop_token stop) {
    json body = {{"device_id", id},
                 {"kind", "mac"},
                 {"name", ClientIdentity::computerName()},
                 {"capabilities", commands_.capabilities()},
                 {"app_version", identity_.appVersion()}};
    server_.call("POST", "/device/register", body, registrationTimeout, stop);
}

CommandQueue::Work DeviceAgent::commandTask(json command) {
    return [this, command = std::move(command)](std::stop_token stop) {
        json result = commands_.execute(command, stop);
        if (!stop.stop_requested()) postResult(result, stop);
    };
}

bool DeviceAgent::enqueue(json command) {
    return queue_.add(commandTask(std::move(command)));
}

DeviceAgent::Poller DeviceAgent::newPoller() {
    Poller p;
    p.id = deviceID();
    p.path = "/device/commands?device=" + base::percentEncodeQueryValue(p.id) + "&wait=25";
    return p;
}

// Each poll would repeat the status line; only a change goes to the main thread.
void DeviceAgent::showStatus(Poller& p, const std::string& text) {
    if (text == p.shown) return;
    p.shown = text;
    status(text);
}

void DeviceAgent::loop(std::stop_token stop) {
    Poller p = newPoller();
    poll(p, stop, false);
}

void DeviceAgent::poll(Poller& p, std::stop_token stop, bool exchange) {
    auto& clock = s_.clock;
    while (!stop.stop_requested()) {
        if (!server_.signedIn()) {
            showStatus(p, "Not signed in");
            clock.sleepFor(base::seconds(signedOutPause), stop);
            continue;
        }
        try {
            if (!p.lastRegistration ||
                base::toSeconds(clock.now() - *p.lastRegistration) > reRegisterAfter) {
                registerDevice(p.id, stop);
                p.lastRegistration = clock.now();
            }
            const auto asked = clock.now();
            json answer = server_.call("GET", p.path, std::nullopt, pollTimeout, stop);
            showStatus(p, "Connected \u00b7 " + p.id);
            p.delay = firstBackOff;
            auto commands = commandsOf(answer);
            // A lone command starts here at once, with no hand-off to a worker, while a free
            // worker takes over the polling; this thread then serves as a worker.
            if (exchange && commands.size() == 1) {
                auto task = commandTask(std::move(commands[0]));
                auto polling = [this, &p](std::stop_token s) { poll(p, s, true); };
                if (queue_.runInExchangeFor(task, polling, stop)) return;
                queue_.add(std::move(task));
                continue;
            }
            for (auto& command : commands) enqueue(std::move(command));
            // A server that answers an empty poll at once (it does not hold the request) would
            // otherwise be asked again and again without a pause.
            if (commands.empty() && base::toSeconds(clock.now() - asked) < minEmptyPoll)
                clock.sleepFor(base::seconds(minEmptyPoll), stop);
            continue;
        } catch (const VeskAPI::Cancelled&) {
            break;
        } catch (const VeskAPI::Failure& f) {
            if (isClientError(f)) {
                p.lastRegistration.reset();
                showStatus(p, f.status() == 404
                                  ? "Waiting for Vesk's server (device routes not live)"
                                  : "Server said " + std::to_string(f.status()));
            } else {
                showStatus(p, std::string("Offline: ") + f.what());
            }
        } catch (const std::exception& e) {  // transport errors and anything unexpected
            if (stop.stop_requested()) break;
            showStatus(p, std::string("Offline: ") + e.what());
        }
        clock.sleepFor(base::seconds(p.delay), stop);
        p.delay = std::min(p.delay * 2, maxBackOff);
    }
}

void DeviceAgent::postResult(const json& result, std::stop_token stop) {
    for (int attempt = 1; attempt <= resultAttempts; ++attempt) {
        try {
            server_.call("POST", "/device/result", result, resultTimeout, stop);
            return;
        } catch (const VeskAPI::Cancelled&) {
            return;
        } catch (const VeskAPI::Failure& f) {
            base::logAsWritten(base::LogLevel::Default, "",
                               "Vesk device: posting result failed (try " +
                                   std::to_string(attempt) + "): " + f.what());
            if (isClientError(f)) return;
        } catch (const std::exception& e) {
            base::logAsWritten(base::LogLevel::Default, "",
                               "Vesk device: posting result failed (try " +
                                   std::to_string(attempt) + "): " + e.what());
        }
        if (attempt == resultAttempts) return;
        if (!s_.clock.sleepFor(base::seconds(resultRetryPause), stop)) return;
    }
}

}  // namespace zuroru
