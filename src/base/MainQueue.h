#pragma once
// The main thread's work queue. Production posts to the GTK main loop; unit tests drain a
// manual queue by hand. Everything that touches windows or the shared state store runs here.
//
// At quit the queue closes: from then on nothing posted runs, work still waiting is dropped,
// and every thread waiting for the main thread (callUntil, awaitUntil) is told instead of
// waiting for an answer that will never come.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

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

    // Runs `work` on the main thread (inline when already there) and waits for its value.
    // Absent instead when the queue closed or dropped the work, `stop` was requested, or
    // `limit` passed first (the work still runs in its turn; its value is dropped). So a
    // thread waiting for the main thread never waits past quit, its stop or its bound.
    template <class T>
    std::optional<T> callUntil(std::stop_token stop, std::optional<std::chrono::milliseconds> limit,
                               std::function<T()> work);
    // As callUntil, for work that answers later: `start` runs on the main thread with a
    // completion that it, or work it starts, calls once on the main thread. Absent too when
    // the completion is dropped without a call. On the main thread the completion must be
    // called before `start` returns.
    template <class T>
    std::optional<T> awaitUntil(std::stop_token stop,
                                std::optional<std::chrono::milliseconds> limit,
                                std::function<void(std::function<void(T)>)> start);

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
    template <class T>
    class Ticket;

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
        if (value_ || over_) return;  // a late value is dropped here, on the main thread
        value_ = std::move(value);
        changed_.notify_all();
    }
    void abandon() override {
        std::lock_guard lock(mutex_);
        over_ = true;
        changed_.notify_all();
    }
    std::optional<T> wait(std::stop_token stop, std::optional<std::chrono::milliseconds> limit) {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return value_ || over_; };
        if (limit)
            changed_.wait_until(lock, stop, std::chrono::steady_clock::now() + *limit, ready);
        else
            changed_.wait(lock, stop, ready);
        over_ = true;
        return std::move(value_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<T> value_;
    bool over_ = false;
};

// Held by the completion and every copy of it: when the last copy goes without a value (the
// queue dropped the work, a dialog was torn down), the wait ends with none.
template <class T>
class MainQueue::Ticket {
  public:
    explicit Ticket(std::shared_ptr<Slot<T>> slot) : slot_(std::move(slot)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { slot_->abandon(); }
    void fill(T value) { slot_->fill(std::move(value)); }

  private:
    std::shared_ptr<Slot<T>> slot_;
};

template <class T>
std::optional<T> MainQueue::awaitUntil(std::stop_token stop,
                                       std::optional<std::chrono::milliseconds> limit,
                                       std::function<void(std::function<void(T)>)> start) {
    auto slot = std::make_shared<Slot<T>>();
    if (!enlist(slot)) return std::nullopt;
    {
        auto ticket = std::make_shared<Ticket<T>>(slot);
        std::function<void(T)> done = [ticket](T value) { ticket->fill(std::move(value)); };
        ticket.reset();
        runOrPost([start = std::move(start), done = std::move(done)]() mutable {
            start(std::move(done));
        });
    }
    auto value = slot->wait(stop, limit);
    leave(slot);
    return value;
}

template <class T>
std::optional<T> MainQueue::callUntil(std::stop_token stop,
                                      std::optional<std::chrono::milliseconds> limit,
                                      std::function<T()> work) {
    if (isMainThread()) {
        if (isClosed()) return std::nullopt;
        return work();
    }
    return awaitUntil<T>(stop, limit,
                         [work = std::move(work)](std::function<void(T)> done) { done(work()); });
}

}  // namespace zuroru::base
