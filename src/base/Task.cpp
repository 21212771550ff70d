/*
 * Gives each piece of work its own thread, guarded against escaping exceptions; detached work gets
 * no stop token.
 */
#include "base/Task.h"

#include "base/TaskGroup.h"

namespace zuroru::base {

Task::Task(Work work)
    : thread_([work = std::move(work)](std::stop_token stop) {
          runGuarded("task", [&] { work(stop); });
      }) {}

void Task::detached(std::function<void()> work) {
    std::thread([work = std::move(work)] { runGuarded("detached", work); }).detach();
}

}  // namespace zuroru::base
