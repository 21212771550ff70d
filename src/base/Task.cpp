#include "base/Task.h"

namespace zuroru::base {

void Task::detached(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

}  // namespace zuroru::base
