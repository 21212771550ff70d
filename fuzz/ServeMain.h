#pragma once
// For fuzz targets whose logic runs partly on threads of its own: the target's thread is the
// main thread of a manual main queue, so while it waits for that work it must serve the main
// queue (the work may hop to the main thread and wait for it). An input whose work does not
// end within a generous deadline fails: it would hang the application too.
#include <chrono>
#include <functional>
#include <thread>

#include "FuzzCheck.h"
#include "base/ManualMainQueue.h"

namespace zuroru::fuzz {

inline void serveMainUntil(base::ManualMainQueue& queue, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    }
    queue.drain();
}

}  // namespace zuroru::fuzz
