#pragma once
// The one error the Mac app host's operations throw: a human-readable detail and a state word.
#include <stdexcept>
#include <string>

namespace zuroru {

struct Fail : std::runtime_error {
    Fail(std::string msg, std::string state)
        : std::runtime_error(msg), msg(std::move(msg)), state(std::move(state)) {}
    std::string msg;
    std::string state;
};

}  // namespace zuroru
