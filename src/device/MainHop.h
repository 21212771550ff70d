#pragma once
// Hops from a command's background task to the main thread and back. On the main thread itself
// (unit tests drive commands from there) the work runs inline.
#include <functional>
#include <future>
#include <memory>

#include "platform/Platform.h"

namespace zuroru::device {

// Runs `work` on the main thread and waits for its value.
template <class T>
T onMain(std::function<T()> work) {
    auto& queue = platform::mainQueue();
    if (queue.isMainThread()) return work();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    queue.post([promise, work = std::move(work)] { promise->set_value(work()); });
    return future.get();
}

// Starts `start` on the main thread with a completion that the started work calls once, later,
// on the main thread; waits for the value it passes.
template <class T>
T onMainAsync(std::function<void(std::function<void(T)>)> start) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto done = [promise](T value) { promise->set_value(std::move(value)); };
    platform::mainQueue().runOrPost([start = std::move(start), done] { start(done); });
    return future.get();
}

}  // namespace zuroru::device
