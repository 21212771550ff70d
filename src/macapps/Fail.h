#pragma once
// The one error the Mac app host's operations throw: a human-readable detail and a state word.
#include <stdexcept>
#include <string>

namespace zuroru {

struct Fail : std::runtime_error {
    Fail(std::string msg, std::string state, std::string via = "")
        : std::runtime_error(msg),
          msg(std::move(msg)),
          state(std::move(state)),
          via(std::move(via)) {}
    std::string msg;
    std::string state;
    std::string via;  // for input that could not be delivered: the answer's input_via
};

}  // namespace zuroru
