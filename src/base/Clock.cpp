#include "base/Clock.h"

#include <condition_variable>
#include <mutex>

namespace zuroru::base {

bool SteadyClock::sleepFor(Duration duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // wait_for with a stop_token returns early (true = predicate) once stop is requested.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace zuroru::base
