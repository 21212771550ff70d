/*
 * Runs the quit in two passes over the steps, first asking, then waiting, and collects the names
 * of the late ones.
 */
#include "base/QuitSequence.h"

#include "base/Log.h"

namespace zuroru::base {

void QuitSequence::add(std::string name, TaskGroup& threads) {
    // Both callbacks hold the group by reference, so it must outlive the run.
    add({std::move(name), [&threads] { threads.requestStop(); },
         [&threads](Deadline deadline) { return threads.stopBy(deadline); }});
}

std::vector<std::string> QuitSequence::run(Deadline deadline) {
    // Asking everyone before the first wait lets the steps wind down side by side within the
    // shared deadline.
    for (auto& step : steps_)
        if (step.ask) step.ask();
    std::vector<std::string> late;
    for (auto& step : steps_) {
        if (!step.waitUntil || step.waitUntil(deadline)) continue;
        late.push_back(step.name);
        log(LogLevel::Error, "", "at quit, " + step.name + " did not stop in time");
    }
    return late;
}

}  // namespace zuroru::base
