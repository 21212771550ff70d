#pragma once
// Hops from a command's background task to the main thread and back. On the main thread itself
// (unit tests drive commands from there) the work runs inline.
//
// A hop never waits forever and never breaks a promise: when the main queue drops the work (it
// has closed) or the command is asked to stop, the hop returns absent.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/MainQueue.h"

namespace zuroru::device {

// The failure text of a step whose hop to the main thread did not come back.
inline constexpr const char* hopFailedText = "the application is quitting";

namespace detail {

template <class T>
struct Hop {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::optional<T> value;
    bool over = false;

    void deliver(T v) {
        std::lock_guard lock(mutex);
        if (!over) value = std::move(v);
        over = true;
        changed.notify_all();
    }
    void abandon() {
        std::lock_guard lock(mutex);
        over = true;
        changed.notify_all();
    }
    std::optional<T> wait(std::stop_token stop) {
        std::unique_lock lock(mutex);
        changed.wait(lock, stop, [this] { return over; });
        return value;
    }
};

// Held by the posted work (and every copy of it): when the last copy goes without having
// delivered, the hop is over with no value.
template <class T>
struct Ticket {
    std::shared_ptr<Hop<T>> hop;
    explicit Ticket(std::shared_ptr<Hop<T>> h) : hop(std::move(h)) {}
    ~Ticket() { hop->abandon(); }
};

}  // namespace detail

// Runs `work` on the main thread and waits for its value.
template <class T>
std::optional<T> onMain(base::MainQueue& queue, std::function<T()> work,
                        std::stop_token stop = {}) {
    if (queue.isMainThread()) return work();
    auto hop = std::make_shared<detail::Hop<T>>();
    auto ticket = std::make_shared<detail::Ticket<T>>(hop);
    queue.post([ticket, work = std::move(work)] { ticket->hop->deliver(work()); });
    ticket.reset();
    return hop->wait(stop);
}

// Starts `start` on the main thread with a completion that the started work calls once, later,
// on the main thread; waits for the value it passes. A completion dropped without a call ends
// the wait too.
template <class T>
std::optional<T> onMainAsync(base::MainQueue& queue,
                             std::function<void(std::function<void(T)>)> start,
                             std::stop_token stop = {}) {
    auto hop = std::make_shared<detail::Hop<T>>();
    auto ticket = std::make_shared<detail::Ticket<T>>(hop);
    std::function<void(T)> done = [ticket](T value) { ticket->hop->deliver(std::move(value)); };
    ticket.reset();
    queue.runOrPost(
        [start = std::move(start), done = std::move(done)]() mutable { start(std::move(done)); });
    return hop->wait(stop);
}

}  // namespace zuroru::device
