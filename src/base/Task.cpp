#include "base/Task.h"

namespace base {

void Task::detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace base
