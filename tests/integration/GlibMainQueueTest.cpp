#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "linux/adapters/glib/GlibMainQueue.h"
#include "support/MainLoop.h"

using namespace zuroru;

using namespace std::chrono_literals;
using adapters::GlibMainQueue;
using testsupport::runMainLoopUntil;

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    bool allOnMain = true;
    void add(int n, bool onMain) {
        std::lock_guard lock(mutex);
        order.push_back(n);
        allOnMain = allOnMain && onMain;
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

TEST(GlibMainQueue, workPostedFromAnotherThreadRunsOnTheMainLoopInOrder) {
    GlibMainQueue queue;
    Recorder rec;
    bool posterWasMain = true;
    std::thread poster([&] {
        posterWasMain = queue.isMainThread();
        for (int i = 0; i < 200; ++i) queue.post([&, i] { rec.add(i, queue.isMainThread()); });
    });
    poster.join();
    EXPECT_FALSE(posterWasMain);
    EXPECT_TRUE(queue.isMainThread());
    ASSERT_TRUE(runMainLoopUntil([&] { return rec.size() == 200; }));
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(rec.order, expected);
    EXPECT_TRUE(rec.allOnMain);
}

TEST(GlibMainQueue, workPostedByWorkRunsAfterWorkAlreadyWaiting) {
    GlibMainQueue queue;
    Recorder rec;
    queue.post([&] {
        rec.add(1, true);
        queue.post([&] { rec.add(3, true); });
        queue.runOrPost([&] { rec.add(2, true); });  // on the main thread: runs at once
    });
    queue.post([&] { rec.add(4, true); });
    ASSERT_TRUE(runMainLoopUntil([&] { return rec.size() == 4; }));
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2, 4, 3}));
}

TEST(GlibMainQueue, delayedWorkFiresAfterItsDelayInDeadlineOrder) {
    GlibMainQueue queue;
    Recorder rec;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firedLate{};
    std::thread poster([&] {
        queue.postDelayed(60ms, [&] {
            firedLate = std::chrono::steady_clock::now() - start;
            rec.add(2, queue.isMainThread());
        });
        queue.postDelayed(0ms, [&] { rec.add(1, queue.isMainThread()); });
    });
    poster.join();
    ASSERT_TRUE(runMainLoopUntil([&] { return rec.size() == 2; }));
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(rec.allOnMain);
    EXPECT_GE(firedLate, 60ms);
}

TEST(GlibMainQueue, pendingWorkIsDroppedWithTheQueue) {
    std::atomic<int> ran{0};
    {
        GlibMainQueue queue;
        queue.post([&] { ++ran; });
        queue.postDelayed(1ms, [&] { ++ran; });
    }
    // A later queue's work runs; the dropped work never does.
    GlibMainQueue later;
    bool done = false;
    later.postDelayed(20ms, [&] { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(ran, 0);
}

// Quit: the loop no longer turns, a thread still waits for the main thread.
TEST(GlibMainQueue, closingTellsAWaitingThreadAndDropsWhatWasPosted) {
    GlibMainQueue queue;
    std::atomic<int> ran{0};
    queue.post([&] { ++ran; });
    queue.postDelayed(1ms, [&] { ++ran; });
    std::optional<int> answer = 0;
    std::thread waiter([&] {
        answer = queue.awaitUntil<int>({}, std::nullopt, [&](std::function<void(int)> done) {
            ++ran;
            done(1);
        });
    });
    queue.close();
    waiter.join();
    EXPECT_EQ(answer, std::nullopt);
    queue.post([&] { ++ran; });
    bool later = false;
    g_timeout_add(
        20, [](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, FALSE; },
        &later);
    ASSERT_TRUE(runMainLoopUntil([&] { return later; }));
    EXPECT_EQ(ran, 0);
}

}  // namespace
