#pragma once
// The main thread's work queue. Production posts to the GTK main loop; unit tests drain a
// manual queue by hand. Everything that touches windows or the shared state store runs here.
//
// At quit the queue closes: from then on nothing posted runs, work still waiting is dropped,
// and every thread waiting for the main thread (call, await) is told instead of waiting for
// an answer that will never come.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace zuroru::base {

class MainQueue {
  public:
    using Work = std::function<void()>;
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    virtual ~MainQueue() = default;

    // Runs `work` on the main thread soon, after work already posted. Safe from any thread.
    // Dropped without running once the queue has closed.
    virtual void post(Work work) = 0;
    // Runs `work` on the main thread after `delay`. Safe from any thread.
    virtual void postDelayed(std::chrono::milliseconds delay, Work work) = 0;
    virtual bool isMainThread() const = 0;

    // Closes the queue (at quit): pending work is dropped, later work is never run, waiters
    // return absent. Any thread; closing again does nothing.
    void close();
    bool isClosed() const;

    // Runs `work` now when already on the main thread, else posts it (dropped once closed).
    void runOrPost(Work work) {
        if (!isMainThread())
            post(std::move(work));
        else if (!isClosed())
            work();
    }

    // Runs `work` on the main thread (inline when already there) and waits for its value;
    // absent when the queue closed before the value came.
    template <class T>
    std::optional<T> call(std::function<T()> work);
    // As call, but waits at most `limit`: absent too when the main thread gives no value by
    // then (the work still runs in its turn; its value is dropped).
    template <class T>
    std::optional<T> callWithin(std::chrono::milliseconds limit, std::function<T()> work);

    // Runs `start` on the main thread (inline when already there) with a completion that it,
    // or work it starts, calls once on the main thread; waits for the value passed. Absent when
    // the queue closed before the value came. On the main thread the completion must be called
    // before `start` returns.
    template <class T>
    std::optional<T> await(std::function<void(std::function<void(T)>)> start);

  protected:
    // Drops the work waiting to run; after it returns, post() and postDelayed() drop theirs.
    // Called once, by close().
    virtual void dropPending() = 0;

  private:
    // One thread waiting for a value from the main thread.
    class Waiter {
      public:
        virtual ~Waiter() = default;
        virtual void abandon() = 0;
    };
    template <class T>
    class Slot;

    // Adds a waiter; false (not added) once closed.
    bool enlist(const std::shared_ptr<Waiter>& waiter);
    void leave(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex closeMutex_;
    bool closed_ = false;
    std::set<std::shared_ptr<Waiter>> waiters_;
};

template <class T>
class MainQueue::Slot : public MainQueue::Waiter {
  public:
    void fill(T value) {
        std::lock_guard lock(mutex_);
        if (value_ || abandoned_) return;
        value_ = std::move(value);
        changed_.notify_all();
    }
    void abandon() override {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }
    std::optional<T> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return value_ || abandoned_; };
        if (limit)
            changed_.wait_for(lock, *limit, ready);
        else
            changed_.wait(lock, ready);
        return std::move(value_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
    bool abandoned_ = false;
};

template <class T>
std::optional<T> MainQueue::await(std::function<void(std::function<void(T)>)> start) {
    auto slot = std::make_shared<Slot<T>>();
    if (!enlist(slot)) return std::nullopt;
    runOrPost([slot, start = std::move(start)] {
        start([slot](T value) { slot->fill(std::move(value)); });
    });
    auto value = slot->wait();
    leave(slot);
    return value;
}

template <class T>
std::optional<T> MainQueue::callWithin(std::chrono::milliseconds limit, std::function<T()> work) {
    if (isMainThread()) {
        if (isClosed()) return std::nullopt;
        return work();
    }
    auto slot = std::make_shared<Slot<T>>();
    if (!enlist(slot)) return std::nullopt;
    runOrPost([slot, work = std::move(work)] { slot->fill(work()); });
    auto value = slot->wait(limit);
    leave(slot);
    return value;
}

template <class T>
std::optional<T> MainQueue::call(std::function<T()> work) {
    if (isMainThread()) {
        if (isClosed()) return std::nullopt;
        return work();
    }
    return await<T>([work = std::move(work)](std::function<void(T)> done) { done(work()); });
}

}  // namespace zuroru::base
