#pragma once
// The one error the desktop-app host's operations throw: a human-readable detail, a state word,
// and for input, what was done before it stopped (the failure answer carries it).
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace zuroru {

// What an input operation had done when it stopped.
struct InputSoFar {
    std::optional<bool> raised;   // the window was brought forward for it
    std::optional<bool> onTop;    // false: another window was on top at the point
    std::optional<size_t> typed;  // characters typed before typing stopped
};

struct Fail : std::runtime_error {
    Fail(std::string msg, std::string state, std::string via = "", InputSoFar soFar = {})
        : std::runtime_error(msg),
          msg(std::move(msg)),
          state(std::move(state)),
          via(std::move(via)),
          soFar(soFar) {}
    std::string msg;
    std::string state;
    std::string via;  // for input that could not be delivered: the answer's input_via
    InputSoFar soFar;
};

}  // namespace zuroru
