// The agent's loop and wire protocol: registration, the command long poll, result posts, the
// back-off and the status line.
#include "device/DeviceAgent.h"

#include <glib.h>

#include <algorithm>
#include <fstream>

#include "base/Log.h"
#include "base/Url.h"
#include "base/Uuid.h"
#include "core/VeskState.h"
#include "platform/HttpTransport.h"
#include "platform/Platform.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"

namespace zuroru {

using nlohmann::json;

namespace {

bool isClientError(const VeskAPI::Failure& f) {
    return f.kind() == VeskAPI::Failure::Kind::http && f.status() >= 400 && f.status() <= 499;
}

// The commands of a poll answer: none unless "commands" is an array of objects.
std::vector<json> commandsOf(const json& answer) {
    auto it = answer.find("commands");
    if (it == answer.end() || !it->is_array()) return {};
    for (const auto& c : *it)
        if (!c.is_object()) return {};
    return std::vector<json>(it->begin(), it->end());
}

std::string prettyHostName() {
    std::ifstream in("/etc/machine-info");
    std::string line;
    const std::string key = "PRETTY_HOSTNAME=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

}  // namespace

DeviceAgent& DeviceAgent::shared() {
    static const std::shared_ptr<DeviceAgent> instance = make();
    return *instance;
}

std::shared_ptr<DeviceAgent> DeviceAgent::make() {
    auto agent = std::make_shared<DeviceAgent>();
    agent->spawn_ = [](std::function<void()> work) { base::Task::detached(std::move(work)); };
    return agent;
}

void DeviceAgent::start() {
    if (!startEnabled_ || task_.running()) return;
    std::weak_ptr<DeviceAgent> weak = weak_from_this();
    task_ = base::Task([weak](std::stop_token stop) {
        auto self = weak.lock();
        if (!self) return;
        self->loop(stop);
    });
}

void DeviceAgent::stop() {
    task_.cancel();
    task_.join();
}

std::string DeviceAgent::deviceID() {
    auto& prefs = platform::preferences();
    if (auto stored = prefs.string(VeskState::deviceIDKey); stored && !stored->empty())
        return *stored;
    std::string id = "mac-" + base::asciiLower(base::newUuid()).substr(0, 12);
    prefs.set(VeskState::deviceIDKey, id);
    return id;
}

std::string DeviceAgent::appVersion() {
    auto text = [](const char* key) {
        auto v = platform::bundle().value(key);
        return v && v->is_string() ? v->get<std::string>() : std::string("?");
    };
    return text("CFBundleShortVersionString") + " (" + text("CFBundleVersion") + ")";
}

std::string DeviceAgent::computerName() {
    std::string name = prettyHostName();
    if (name.empty()) name = g_get_host_name();
    return name.empty() ? "Mac" : name;
}

void DeviceAgent::status(const std::string& text) {
    platform::mainQueue().post([text] { VeskState::shared().setDeviceStatus(text); });
}

void DeviceAgent::registerDevice(const std::string& id, std::stop_token stop) {
    json body = {{"device_id", id},
                 {"kind", "mac"},
                 {"name", computerName()},
                 {"capabilities", capabilities},
                 {"app_version", appVersion()}};
    VeskAPI::shared().call("POST", "/device/register", body, registrationTimeout, stop);
}

void DeviceAgent::loop(std::stop_token stop) {
    auto& clock = platform::clock();
    std::optional<base::Clock::TimePoint> lastRegistration;
    double delay = firstBackOff;
    const std::string id = deviceID();
    const std::string pollPath =
        "/device/commands?device=" + base::percentEncodeQueryValue(id) + "&wait=25";

    while (!stop.stop_requested()) {
        if (!Keychain::shared().token()) {
            status("Not signed in");
            clock.sleepFor(base::seconds(signedOutPause), stop);
            continue;
        }
        try {
            if (!lastRegistration ||
                base::toSeconds(clock.now() - *lastRegistration) > reRegisterAfter) {
                registerDevice(id, stop);
                lastRegistration = clock.now();
            }
            const auto asked = clock.now();
            json answer = VeskAPI::shared().call("GET", pollPath, std::nullopt, pollTimeout, stop);
            status("Connected \u00b7 " + id);
            delay = firstBackOff;
            auto commands = commandsOf(answer);
            std::weak_ptr<DeviceAgent> weak = weak_from_this();
            for (auto& command : commands) {
                spawn_([weak, command = std::move(command)] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->postResult(execute(command));
                });
            }
            // A server that answers an empty poll at once (it does not hold the request) would
            // otherwise be asked again and again without a pause.
            if (commands.empty() && base::toSeconds(clock.now() - asked) < minEmptyPoll)
                clock.sleepFor(base::seconds(minEmptyPoll), stop);
            continue;
        } catch (const VeskAPI::Cancelled&) {
            break;
        } catch (const VeskAPI::Failure& f) {
            if (isClientError(f)) {
                lastRegistration.reset();
                status(f.status() == 404 ? "Waiting for Vesk's server (device routes not live)"
                                         : "Server said " + std::to_string(f.status()));
            } else {
                status(std::string("Offline: ") + f.what());
            }
        } catch (const std::exception& e) {  // transport errors and anything unexpected
            if (stop.stop_requested()) break;
            status(std::string("Offline: ") + e.what());
        }
        clock.sleepFor(base::seconds(delay), stop);
        delay = std::min(delay * 2, maxBackOff);
    }
}

void DeviceAgent::postResult(const json& result, std::stop_token stop) {
    for (int attempt = 1; attempt <= resultAttempts; ++attempt) {
        try {
            VeskAPI::shared().call("POST", "/device/result", result, resultTimeout, stop);
            return;
        } catch (const VeskAPI::Cancelled&) {
            return;
        } catch (const VeskAPI::Failure& f) {
            base::log("Vesk device: posting result failed (try " + std::to_string(attempt) +
                      "): " + f.what());
            if (isClientError(f)) return;
        } catch (const std::exception& e) {
            base::log("Vesk device: posting result failed (try " + std::to_string(attempt) +
                      "): " + e.what());
        }
        if (attempt == resultAttempts) return;
        if (!platform::clock().sleepFor(base::seconds(resultRetryPause), stop)) return;
    }
}

}  // namespace zuroru
