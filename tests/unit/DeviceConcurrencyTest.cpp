// How device commands meet threads: the queue that runs at most N at once in arrival order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "base/TaskGroup.h"
#include "device/CommandQueue.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

TEST(CommandQueueTest, RunsAtMostTheLimitAtOnceInArrivalOrder) {
    base::TaskGroup group("test");
    CommandQueue queue(group, 2);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    int running = 0, most = 0, released = 0;
    for (int i = 0; i < 6; ++i) {
        queue.add([&, i](std::stop_token) {
            std::unique_lock lock(mutex);
            started.push_back(i);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return released > i; });
            --running;
        });
    }
    for (int i = 0; i < 6; ++i) {
        {
            std::unique_lock lock(mutex);
            // The two oldest commands not yet released are the ones running: what has started
            // is the oldest commands, though two started at once may note it in either order.
            const size_t expected = std::min(i + 2, 6);
            changed.wait(lock, [&] { return started.size() >= expected; });
            EXPECT_EQ(started.size(), expected);
            std::vector<int> sorted = started;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> oldest(expected);
            std::iota(oldest.begin(), oldest.end(), 0);
            EXPECT_EQ(sorted, oldest);
            released = i + 1;
        }
        changed.notify_all();
    }
    queue.waitIdle();
    EXPECT_EQ(most, 2);
}

TEST(CommandQueueTest, WorkWaitingWhenTheGroupStopsNeverRuns) {
    base::TaskGroup group("test");
    CommandQueue queue(group, 1);
    std::atomic<int> ran = 0;
    queue.add([&](std::stop_token stop) {
        ++ran;
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });  // until the group stops
    });
    queue.add([&](std::stop_token) { ++ran; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ran == 1; }));
    EXPECT_TRUE(group.stop());
    queue.waitIdle();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(queue.add([&](std::stop_token) { ++ran; }));
}

TEST(CommandQueueTest, AFreeWorkerIsReusedButNeverTakesTwoCommandsAtOnce) {
    base::TaskGroup group("test");
    CommandQueue queue(group, 2);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> ran;
    int running = 0;
    bool release = false;
    auto command = [&](std::stop_token) {
        std::unique_lock lock(mutex);
        ran.push_back(std::this_thread::get_id());
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    // One command at a time: the same worker runs them all, no thread is started per command.
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    for (int i = 0; i < 3; ++i) {
        queue.add(command);
        queue.waitIdle();
    }
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[1], ran[0]);
    EXPECT_EQ(ran[2], ran[0]);
    EXPECT_EQ(group.running(), 1u);

    // Two commands at once while that one worker is free: the second gets a worker of its own
    // instead of waiting for the first to end.
    {
        std::lock_guard lock(mutex);
        release = false;
        running = 0;
    }
    queue.add(command);
    queue.add(command);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == 2; }));
        release = true;
    }
    changed.notify_all();
    queue.waitIdle();
    EXPECT_EQ(group.running(), 2u);
}

TEST(CommandQueueTest, ALoneCommandRunsOnTheCallerWhileAFreeWorkerTakesOverItsJob) {
    base::TaskGroup group("test");
    CommandQueue queue(group, 2);
    std::mutex mutex;
    auto here = [&](std::thread::id& into) {
        std::lock_guard lock(mutex);
        into = std::this_thread::get_id();
    };
    auto seen = [&](const std::thread::id& id) {
        std::lock_guard lock(mutex);
        return id != std::thread::id();
    };

    // No free worker: nothing runs and the work stays with the caller.
    int ran = 0;
    CommandQueue::Work work = [&](std::stop_token) { ++ran; };
    EXPECT_FALSE(queue.runInExchangeFor(work, [](std::stop_token) {}, {}));
    ASSERT_TRUE(work);
    EXPECT_EQ(ran, 0);

    std::thread::id worker, caller, workOn, jobOn, laterOn;
    queue.add([&](std::stop_token) { here(worker); });
    queue.waitIdle();
    std::atomic<int> exchanged = -1;
    group.run([&](std::stop_token stop) {
        here(caller);
        CommandQueue::Work lone = [&](std::stop_token) { here(workOn); };
        exchanged = queue.runInExchangeFor(
            lone, [&](std::stop_token) { here(jobOn); }, stop);
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return seen(jobOn) && seen(workOn); }));
    queue.waitIdle();
    EXPECT_EQ(workOn, caller);
    EXPECT_EQ(jobOn, worker);

    // The caller now serves in the worker's place, until the group stops.
    queue.add([&](std::stop_token) { here(laterOn); });
    queue.waitIdle();
    EXPECT_EQ(laterOn, caller);
    EXPECT_EQ(exchanged, -1);
    EXPECT_TRUE(group.stop());
    EXPECT_EQ(exchanged, 1);
}

}  // namespace
