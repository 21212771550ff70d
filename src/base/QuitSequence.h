#pragma once
// The application's quit: asks every owner of background work to stop, in the order added, then
// waits for each in the same order, all within one deadline. A step still running at the
// deadline is named (and logged), so the caller can end the process without destroying what
// its threads still use.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/TaskGroup.h"

namespace zuroru::base {

class QuitSequence {
  public:
    using Deadline = std::chrono::steady_clock::time_point;
    struct Step {
        std::string name;
        std::function<void()> ask;                // returns at once
        std::function<bool(Deadline)> waitUntil;  // true: ended in time
    };

    void add(Step step) { steps_.push_back(std::move(step)); }
    void add(std::string name, TaskGroup& threads);

    // The names of the steps that had not ended by `deadline`.
    std::vector<std::string> run(Deadline deadline);

  private:
    std::vector<Step> steps_;
};

}  // namespace zuroru::base
