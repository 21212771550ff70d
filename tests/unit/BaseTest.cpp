// Threads and time: the virtual clock, the manual main queue, the serial queue, cancellable
// tasks and in-application notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Anchor.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/ManualMainQueue.h"
#include "base/NotificationCenter.h"
#include "base/SerialQueue.h"
#include "base/TaskGroup.h"
#include "base/VirtualClock.h"

using namespace zuroru;

using namespace std::chrono_literals;

TEST(VirtualClock, SleepsAdvanceTimeAtOnceAndAreRecorded) {
    base::VirtualClock clock;
    auto start = clock.now();
    auto wallStart = clock.wallNow();
    EXPECT_TRUE(clock.sleepFor(base::seconds(1.5), {}));
    EXPECT_TRUE(clock.sleepFor(base::seconds(2.0), {}));
    EXPECT_DOUBLE_EQ(base::toSeconds(clock.now() - start), 3.5);
    EXPECT_EQ(clock.wallNow() - wallStart, 3500ms);
    EXPECT_EQ(clock.sleeps(), (std::vector<double>{1.5, 2.0}));

    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(clock.sleepFor(base::seconds(5), stop.get_token()));
    EXPECT_EQ(clock.sleeps().size(), 2u) << "a cancelled sleep does not pass time";
}

TEST(SteadyClock, StopWakesASleepAtOnce) {
    base::SteadyClock clock;
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        return clock.sleepFor(std::chrono::hours(1), stop.get_token());
    });
    stop.request_stop();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(clock.sleepFor(0ms, {}));
}

TEST(ManualMainQueue, RunsInOrderIncludingWorkPostedWhileDraining) {
    base::VirtualClock clock;
    base::ManualMainQueue queue(&clock);
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(queue.isMainThread());
    std::thread([&] { EXPECT_FALSE(queue.isMainThread()); }).join();
}

TEST(ManualMainQueue, DelayedWorkWaitsForTheClock) {
    base::VirtualClock clock;
    base::ManualMainQueue queue(&clock);
    std::vector<std::string> ran;
    queue.postDelayed(5000ms, [&] { ran.push_back("5s"); });
    queue.postDelayed(2000ms, [&] { ran.push_back("2s"); });
    queue.drain();
    EXPECT_TRUE(ran.empty());
    clock.advance(2s);
    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"2s"}));
    EXPECT_TRUE(queue.runNextDelayed());
    EXPECT_EQ(ran, (std::vector<std::string>{"2s", "5s"}));
    EXPECT_FALSE(queue.runNextDelayed());
}

TEST(ManualMainQueue, ClosingDropsWaitingAndLaterWorkAndReleasesWhatItHeld) {
    base::VirtualClock clock;
    base::ManualMainQueue queue(&clock);
    auto held = std::make_shared<int>(0);
    int ran = 0;
    queue.post([&ran, held] { ++ran; });
    queue.postDelayed(1000ms, [&ran, held] { ++ran; });
    EXPECT_FALSE(queue.isClosed());
    queue.close();
    queue.close();  // again: nothing more happens
    EXPECT_TRUE(queue.isClosed());
    queue.post([&ran, held] { ++ran; });
    queue.postDelayed(0ms, [&ran, held] { ++ran; });
    queue.runOrPost([&ran] { ++ran; });  // even from the main thread
    EXPECT_EQ(queue.drain(), 0u);
    EXPECT_FALSE(queue.runNextDelayed());
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(held.use_count(), 1) << "dropped work is destroyed, not kept";
}

// A thread waiting for the main thread: the value when the main thread answers, absent once
// the queue has closed, whether it closed before, while or after the work was posted.
TEST(MainQueueWaits, ValueFromTheMainThreadOrAbsentOnceClosed) {
    base::ManualMainQueue queue;
    auto answered = std::async(std::launch::async, [&] {
        return queue.callUntil<int>({}, std::nullopt,
                                    [&] { return queue.isMainThread() ? 7 : -1; });
    });
    while (answered.wait_for(1ms) != std::future_status::ready) queue.drain();
    EXPECT_EQ(answered.get(), 7);

    // The owner question: started on the main thread, answered later, or never.
    std::atomic<bool> started{false};
    std::function<void(std::string)> keep;
    auto pending = std::async(std::launch::async, [&] {
        return queue.awaitUntil<std::string>({}, std::nullopt,
                                             [&](std::function<void(std::string)> done) {
                                                 keep = std::move(done);
                                                 started = true;
                                             });
    });
    while (!started) queue.drain();
    ASSERT_EQ(pending.wait_for(0ms), std::future_status::timeout);
    queue.close();
    ASSERT_EQ(pending.wait_for(30s), std::future_status::ready) << "the waiter was told";
    EXPECT_EQ(pending.get(), std::nullopt);
    keep("late");  // an answer after the close goes nowhere

    auto afterClose = std::async(std::launch::async, [&] {
        return queue.callUntil<int>({}, std::nullopt, [] { return 1; });
    });
    EXPECT_EQ(afterClose.get(), std::nullopt);
    EXPECT_EQ(queue.callUntil<int>({}, std::nullopt, [] { return 1; }), std::nullopt)
        << "on the main thread too";
}

namespace {

// A main queue whose thread is elsewhere: it runs, keeps or drops what is posted.
class OtherThreadQueue : public base::MainQueue {
  public:
    enum class Mode { run, keep, drop } mode;
    explicit OtherThreadQueue(Mode m) : mode(m) {}
    void post(Work work) override {
        if (mode == Mode::run) work();
        if (mode == Mode::keep) kept.push_back(std::move(work));
        // drop: the work is destroyed unrun, as a closed queue does
    }
    void postDelayed(std::chrono::milliseconds, Work work) override { post(std::move(work)); }
    bool isMainThread() const override { return false; }
    void dropPending() override {}
    std::vector<Work> kept;
};

}  // namespace

// A command's hop and a bounded ask: a wait that cannot come back ends absent instead of
// hanging or breaking a promise.
TEST(MainQueueWaits, AWaitThatCannotComeBackEndsAbsent) {
    using Mode = OtherThreadQueue::Mode;
    struct Case {
        const char* name;
        Mode mode;
        bool stop;
        std::optional<std::chrono::milliseconds> limit;
        std::optional<int> value;
    } cases[] = {
        {"the main thread runs it", Mode::run, false, std::nullopt, 7},
        {"the main thread runs it within the bound", Mode::run, false, 1ms, 7},
        {"the closed queue drops it", Mode::drop, false, std::nullopt, std::nullopt},
        {"the queue keeps it and the command stops", Mode::keep, true, std::nullopt, std::nullopt},
        {"the queue keeps it past the bound", Mode::keep, false, 1ms, std::nullopt},
    };
    for (const auto& c : cases) {
        OtherThreadQueue queue(c.mode);
        std::stop_source stopper;
        if (c.stop) stopper.request_stop();
        EXPECT_EQ(queue.callUntil<int>(stopper.get_token(), c.limit, [] { return 7; }), c.value)
            << c.name;
        EXPECT_EQ(queue.awaitUntil<int>(stopper.get_token(), c.limit,
                                        [](std::function<void(int)> done) { done(7); }),
                  c.value)
            << c.name;
    }
    // A completion dropped without a call (a dialog torn down at quit) ends the wait too.
    OtherThreadQueue queue(Mode::run);
    EXPECT_EQ(queue.awaitUntil<int>({}, std::nullopt, [](std::function<void(int)>) {}),
              std::nullopt);

    // Kept work run after its wait ended drops its value; nothing is left waiting on it.
    OtherThreadQueue late(Mode::keep);
    EXPECT_EQ(late.callUntil<int>({}, 1ms, [] { return 7; }), std::nullopt);
    ASSERT_EQ(late.kept.size(), 1u);
    late.kept.front()();
}

// scripts/test builds with the checks, so there the skip (a failure of its run) means the
// option was lost.
TEST(MainThreadDeathTest, AMainThreadMethodCalledFromAnotherThreadStopsACheckedBuild) {
    if (!base::threadChecks) GTEST_SKIP() << "built without ZURORU_THREAD_CHECKS";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    base::ManualMainQueue queue;
    base::assertMainThread(&queue);  // on the main thread: nothing happens
    base::assertMainThread(nullptr);
    EXPECT_DEATH(std::thread([&] { base::assertMainThread(&queue); }).join(),
                 "must run on the main thread");
}

TEST(SerialQueueDeathTest, WorkConfinedToTheQueueCalledElsewhereStopsACheckedBuild) {
    if (!base::threadChecks) GTEST_SKIP() << "built without ZURORU_THREAD_CHECKS";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    base::SerialQueue queue("test.confined");
    std::promise<void> ran;
    queue.post([&] {
        queue.assertCurrent();  // on its worker: nothing happens
        ran.set_value();
    });
    ran.get_future().get();
    EXPECT_DEATH(queue.assertCurrent(), "must run on the queue test.confined");
}

TEST(SerialQueue, RunsOneAtATimeInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::atomic<int> inside{0};
    bool overlapped = false;
    std::promise<void> done;
    {
        base::SerialQueue queue("test.serial");
        for (int i = 0; i < 50; ++i)
            queue.post([&, i] {
                if (inside.fetch_add(1) != 0) overlapped = true;
                EXPECT_TRUE(queue.isCurrent());
                order.push_back(i);
                inside.fetch_sub(1);
            });
        EXPECT_FALSE(queue.isCurrent());
    }  // the destructor finishes posted work
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(SteadyClock, AStopWakesAJobWaitingOnTheClock) {
    base::SteadyClock clock;
    std::atomic<bool> finishedEarly{false};
    base::TaskGroup threads("sleeper");
    ASSERT_TRUE(threads.run([&](std::stop_token stop) {
        finishedEarly = !clock.sleepFor(std::chrono::hours(1), stop);
    }));
    threads.requestStop();
    threads.join();
    EXPECT_TRUE(finishedEarly);
}

// Work posted by an object finds it while it lives and nothing once it is gone, whether the
// object was destroyed or released its anchor first (its own teardown may still run work).
TEST(Log, EveryLineGetsTheHeadOnceUnlessItIsWrittenAsItsOwn) {
    std::vector<std::string> outer, inner;
    auto into = [](std::vector<std::string>& lines) {
        return [&lines](base::LogLevel, std::string_view, std::string_view line) {
            lines.emplace_back(line);
        };
    };
    const base::LogSinkScope first(into(outer));
    base::log("desktop ready");
    {
        const base::LogSinkScope second(into(inner));
        base::log(base::LogLevel::Error, "preferences", "could not write 100% %s");
        base::logAsWritten(base::LogLevel::Default, "auth", "sign-in succeeded");
    }
    base::log("after");  // the sink before comes back when a scope ends
    EXPECT_EQ(outer, (std::vector<std::string>{"ZuroRU: desktop ready", "ZuroRU: after"}));
    EXPECT_EQ(inner,
              (std::vector<std::string>{"ZuroRU: could not write 100% %s", "sign-in succeeded"}));
}

TEST(Anchor, PostedWorkFindsItsObjectOnlyWhileItLives) {
    struct Owner {
        int pokes = 0;
        base::Anchor<Owner> anchor{this};
    };
    base::ManualMainQueue queue;
    int ranWithoutOwner = 0;
    auto postPoke = [&](base::WeakRef<Owner> weak) {
        queue.post([weak, &ranWithoutOwner] {
            if (Owner* self = weak.get())
                ++self->pokes;
            else
                ++ranWithoutOwner;
        });
    };

    Owner living;
    std::thread([&, weak = living.anchor.weak()] { postPoke(weak); }).join();
    queue.drain();
    EXPECT_EQ(living.pokes, 1) << "a handle carried through another thread";

    auto destroyed = std::make_unique<Owner>();
    postPoke(destroyed->anchor.weak());
    destroyed.reset();
    Owner released;
    postPoke(released.anchor.weak());
    released.anchor.release();
    queue.drain();
    EXPECT_EQ(released.pokes, 0);
    EXPECT_EQ(ranWithoutOwner, 2);
    EXPECT_EQ(base::WeakRef<Owner>().get(), nullptr) << "an empty handle";
}

TEST(NotificationCenter, DeliversByNameUntilTheTokenGoes) {
    base::NotificationCenter center;
    int auth = 0, session = 0;
    auto authToken = center.observe("auth", [&] { ++auth; });
    {
        auto sessionToken = center.observe("session", [&] { ++session; });
        center.post("session");
        center.post("auth");
    }
    center.post("session");
    EXPECT_EQ(auth, 1);
    EXPECT_EQ(session, 1);
}

TEST(NotificationCenter, AnObserverMayEndAnotherObservationWhileBeingNotified) {
    base::NotificationCenter center;
    int second = 0;
    base::NotificationCenter::Token secondToken;
    auto first = center.observe("reload", [&] { secondToken = {}; });
    secondToken = center.observe("reload", [&] { ++second; });
    center.post("reload");
    EXPECT_EQ(second, 0);
}
