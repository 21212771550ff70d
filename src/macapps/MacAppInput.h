#pragma once
// Pointer and keyboard input into an app's window: the operations the route's "click",
// "scroll", "type" and "key" call. Each takes the request's arguments ({bundle, window, x, y,
// button, count, nth, dx, dy, text, name, mods}) and the input mode ("inside" or "front"),
// and returns what it did ({front, raised, on_top, input_via}); it throws Fail when the input
// cannot be delivered. Runs on the host's queue.
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru {

class MacAppInput {
  public:
    virtual ~MacAppInput() = default;
    virtual nlohmann::json click(const nlohmann::json& args, const std::string& mode) = 0;
    virtual nlohmann::json scroll(const nlohmann::json& args, const std::string& mode) = 0;
    virtual nlohmann::json typeText(const nlohmann::json& args, const std::string& mode) = 0;
    virtual nlohmann::json key(const nlohmann::json& args, const std::string& mode) = 0;
};

}  // namespace zuroru
