#pragma once
// Drives the stand-in's chat page inside the running application: a command queued through the
// stand-in's control API, its result read from the page's event reports.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/DevService.h"
#include "support/WaitFor.h"

namespace zuroru {

namespace testsupport {

class PageDriver {
  public:
    explicit PageDriver(DevService& service) : service_(service) {}

    // The next report of the page named `name` (matching `match`), or null when none came
    // within `deadline`.
    nlohmann::json waitEvent(const std::string& name,
                             const std::function<bool(const nlohmann::json&)>& match = nullptr,
                             std::chrono::milliseconds deadline = std::chrono::seconds(90)) {
        nlohmann::json found;
        waitFor(
            [&] {
                for (const auto& r :
                     service_.requests("route=/page/event&since=" + std::to_string(seen_))) {
                    seen_ = std::max<uint64_t>(seen_, r["seq"].get<uint64_t>());
                    auto body = nlohmann::json::parse(r["body"].get<std::string>(), nullptr, false);
                    if (body.is_object() && body.value("event", "") == name &&
                        (!match || match(body))) {
                        found = body;
                        return true;
                    }
                }
                return false;
            },
            deadline, std::chrono::milliseconds(50));
        return found;
    }

    // Runs one command of the page driver and returns its result (null when it never ended).
    nlohmann::json command(const nlohmann::json& cmd,
                           std::chrono::milliseconds deadline = std::chrono::seconds(90)) {
        auto id = service_.control("POST", "/_dev/page/commands", cmd)["id"];
        return waitEvent(
                   "command-done", [&](const nlohmann::json& b) { return b["id"] == id; }, deadline)
            .value("result", nlohmann::json());
    }

  private:
    DevService& service_;
    uint64_t seen_ = 0;
};

}  // namespace testsupport

}  // namespace zuroru
