#include "support/FaultRotation.h"

#include <algorithm>

#include "device/DeviceAgent.h"
#include "server/VeskAPI.h"
#include "watcher/SessionWatcher.h"

namespace zuroru {

namespace testsupport {

using nlohmann::json;

namespace {

// A stall outlasts the client's time-out by this much, and then answers 504: the client has
// given up by then, and the service never carries the request out.
constexpr double stallMargin = 5;

}  // namespace

std::string kindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::serverError:
            return "5xx";
        case FaultKind::drop:
            return "dropped connection";
        case FaultKind::stall:
            return "stall beyond the time-out";
        case FaultKind::badJson:
            return "bad JSON";
        case FaultKind::html:
            return "HTML for JSON";
    }
    return "?";
}

const std::vector<FaultRoute>& soakRoutes() {
    static const std::vector<FaultRoute> routes = {
        {"device registration", "/device/register", false, "POST", DeviceAgent::registrationTimeout,
         false, 1},
        {"device poll", "/device/commands", false, "GET", DeviceAgent::pollTimeout, false, 2},
        {"device result", "/device/result", false, "POST", DeviceAgent::resultTimeout, true, 2},
        {"watcher sessions", "/chat/sessions", false, "GET", SessionWatcher::requestTimeoutSeconds,
         false, 1},
        {"watcher messages", "/chat/messages", false, "GET", SessionWatcher::requestTimeoutSeconds,
         false, 1},
        {"job start", "/chat", false, "POST", VeskAPI::startJobTimeout, false, 1},
        {"job poll", "/chat/job/", true, "GET", VeskAPI::jobPollTimeout, false, 2},
    };
    return routes;
}

double longestStall() {
    double longest = 0;
    for (const auto& route : soakRoutes()) longest = std::max(longest, route.clientTimeout);
    return longest + stallMargin;
}

json faultFor(FaultKind kind, const FaultRoute& route, int serial) {
    json fault = {{"path", route.path},
                  {"match", route.prefix ? "prefix" : "exact"},
                  {"method", route.method},
                  // The result post meets 2, 3 or 4 faults in turn: some results get through
                  // on a retry, some are given up after the third try.
                  {"times", route.anySuccessCounts ? route.times + serial % 3 : route.times}};
    const int errorStatus = 500 + serial % 4;  // 500 to 503
    switch (kind) {
        case FaultKind::serverError:
            fault["status"] = errorStatus;
            fault["body"] = json{{"error", "soak: the service is failing"}};
            break;
        case FaultKind::drop:
            fault["drop"] = true;
            break;
        case FaultKind::stall:
            fault["delay_ms"] = static_cast<int>((route.clientTimeout + stallMargin) * 1000);
            fault["status"] = 504;
            break;
        case FaultKind::badJson:
            fault["status"] = route.anySuccessCounts ? errorStatus : 200;
            fault["body"] = R"({"commands": [{"id": "cut-)";
            break;
        case FaultKind::html:
            fault["status"] = route.anySuccessCounts || serial % 2 ? 502 : 200;
            fault["body"] =
                "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
                "<body><h1>Sign in to the network</h1></body></html>";
            fault["content_type"] = "text/html; charset=utf-8";
            break;
    }
    return fault;
}

std::optional<FaultKind> faultMet(const json& record) {
    auto it = record.find("fault");
    if (it == record.end() || !it->is_object()) return std::nullopt;
    const json& f = *it;
    if (f.value("delay_ms", 0) > 0) return FaultKind::stall;
    if (f.value("drop", false)) return FaultKind::drop;
    if (f.value("content_type", "").rfind("text/html", 0) == 0) return FaultKind::html;
    if (json::parse(f.value("body", ""), nullptr, false).is_discarded()) return FaultKind::badJson;
    return FaultKind::serverError;
}

}  // namespace testsupport

}  // namespace zuroru
