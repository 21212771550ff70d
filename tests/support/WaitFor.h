#pragma once
// Waiting for a condition in integration and gui tests: polls with short waits until the
// condition holds or a generous deadline passes. Never a fixed pause.
#include <chrono>
#include <functional>
#include <thread>

namespace zuroru {

namespace testsupport {

inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30),
                    std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace testsupport

}  // namespace zuroru
