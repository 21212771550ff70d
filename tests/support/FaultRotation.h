#pragma once
// The server faults a soak rotates through, for the stand-in's fault injection: server errors,
// dropped connections, stalls that outlast the client's time-out, bad JSON and HTML where JSON
// is due, each made for one route of the device agent, the session watcher or the ask jobs.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuroru {

namespace testsupport {

enum class FaultKind { serverError, drop, stall, badJson, html };
inline constexpr FaultKind faultKinds[] = {FaultKind::serverError, FaultKind::drop,
                                           FaultKind::stall, FaultKind::badJson, FaultKind::html};
std::string kindName(FaultKind kind);

struct FaultRoute {
    std::string name;  // "device poll"
    std::string path;  // the server path (a prefix when `prefix`)
    bool prefix = false;
    std::string method;
    double clientTimeout = 0;  // seconds the client waits for this request
    // A 2xx answer here is success to the client whatever its body (the result post): its
    // bad JSON and HTML come with a 5xx status, as from a failing proxy.
    bool anySuccessCounts = false;
    int times = 1;  // requests one fault of the rotation meets
};

// The routes of the device agent, the session watcher and the ask jobs, with the client's
// time-outs as the application sets them.
const std::vector<FaultRoute>& soakRoutes();

// The fault of `kind` for `route` (for POST /_dev/faults); `serial` varies the status codes and
// how many requests it meets.
nlohmann::json faultFor(FaultKind kind, const FaultRoute& route, int serial);

// The longest stall a fault of the rotation holds a request, in seconds.
double longestStall();

// The kind of the fault a recorded request met (its "fault" member); absent when none met it.
std::optional<FaultKind> faultMet(const nlohmann::json& record);

}  // namespace testsupport

}  // namespace zuroru
