#pragma once
// The one error the Mac app host's operations throw: a human-readable detail and a state word.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace zuroru {

struct Fail : std::runtime_error {
    Fail(std::string msg, std::string state, std::string via = "",
         nlohmann::json extra = nlohmann::json::object())
        : std::runtime_error(msg),
          msg(std::move(msg)),
          state(std::move(state)),
          via(std::move(via)),
          extra(std::move(extra)) {}
    std::string msg;
    std::string state;
    std::string via;       // for input that could not be delivered: the answer's input_via
    nlohmann::json extra;  // items the failure answer carries besides (e.g. what was typed)
};

}  // namespace zuroru
