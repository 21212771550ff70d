// The owner of background threads: stopping within a bound, refusing work once stopped, the
// running count, exceptions that end a job (caught and logged, never fatal), and threads
// reused for later jobs; the quit sequence that stops several owners within one deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QuitSequence.h"
#include "base/TaskGroup.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

using namespace zuroru;

using namespace std::chrono_literals;

namespace {

// Blocks until its stop token is set; true when that is what ended it.
bool waitForStop(std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, stop, [] { return false; });
    return stop.stop_requested();
}

TEST(TaskGroup, StopAsksEveryJobToEndAndWaitsForThem) {
    base::TaskGroup threads("test");
    std::latch started(3);
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(threads.run([&](std::stop_token stop) {
            started.count_down();
            if (waitForStop(stop)) ++stopped;
        }));
    started.wait();
    EXPECT_EQ(threads.running(), 3u);
    EXPECT_TRUE(threads.stop(30s));
    EXPECT_EQ(stopped, 3) << "stop() returns only once the jobs have ended";
    EXPECT_EQ(threads.running(), 0u);
    EXPECT_TRUE(threads.stopped());
}

TEST(TaskGroup, DestroyingTheGroupStopsAndJoinsItsJobs) {
    std::latch started(2);
    std::atomic<int> stopped{0};
    {
        base::TaskGroup threads;
        for (int i = 0; i < 2; ++i) {
            threads.run([&](std::stop_token stop) {
                started.count_down();
                if (waitForStop(stop)) ++stopped;
            });
        }
        started.wait();
        EXPECT_EQ(threads.running(), 2u);
    }
    EXPECT_EQ(stopped, 2);
}

TEST(TaskGroup, AJobThatOverrunsTheDeadlineIsReportedAndJoinedLater) {
    testsupport::LogCapture logs;
    std::latch release(1);
    std::atomic<bool> ended{false};
    {
        base::TaskGroup threads("slow");
        threads.run([&](std::stop_token) {
            release.wait();  // ignores the stop request
            ended = true;
        });
        // A deadline already past: no waiting on the real clock.
        EXPECT_FALSE(threads.stopBy(std::chrono::steady_clock::now()));
        EXPECT_EQ(logs.count("slow: 1 background job(s) did not stop in time"), 1u);
        EXPECT_EQ(threads.running(), 1u);
        release.count_down();
    }
    EXPECT_TRUE(ended) << "the destructor joined the job";
}

TEST(TaskGroup, RefusesWorkOnceAskedToStop) {
    base::TaskGroup threads;
    threads.requestStop();
    bool ran = false;
    EXPECT_FALSE(threads.run([&](std::stop_token) { ran = true; }));
    EXPECT_TRUE(threads.stop(0ms)) << "nothing was running";
    EXPECT_FALSE(threads.run([&](std::stop_token) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(threads.running(), 0u);
}

TEST(TaskGroup, RunningCountsOnlyJobsThatHaveNotEnded) {
    base::TaskGroup threads;
    threads.run([](std::stop_token) {});
    threads.join();
    EXPECT_EQ(threads.running(), 0u);
    std::latch release(1);
    threads.run([&](std::stop_token) { release.wait(); });
    threads.run([&](std::stop_token) { release.wait(); });
    EXPECT_EQ(threads.running(), 2u);
    release.count_down();
    threads.join();
    EXPECT_EQ(threads.running(), 0u);
    EXPECT_FALSE(threads.stopped()) << "join() waits without stopping";
    EXPECT_TRUE(threads.run([](std::stop_token) {}));
}

TEST(TaskGroup, AnExceptionEndsOnlyItsJobAndIsLogged) {
    testsupport::LogCapture logs;
    base::TaskGroup threads("requests");
    threads.run([](std::stop_token) { throw std::runtime_error("boom"); });
    threads.run([](std::stop_token) { throw 42; });
    threads.run(nullptr);  // an empty job is a fault too, not a crash
    threads.join();
    EXPECT_EQ(logs.count("requests job ended with an error: boom"), 1u);
    EXPECT_EQ(logs.count("requests job ended with an unknown error"), 1u);
    EXPECT_EQ(logs.count("requests job ended with an error: bad_function_call"), 1u);
    std::atomic<bool> ran{false};
    EXPECT_TRUE(threads.run([&](std::stop_token) { ran = true; }));
    threads.join();
    EXPECT_TRUE(ran);
}

// Short jobs one after another share one thread; jobs on kept threads are stopped and joined
// like any other.
TEST(TaskGroup, AThreadWhoseJobEndedTakesTheNextAndStopStillEndsEveryJob) {
    base::TaskGroup threads("pool");
    std::set<std::thread::id> ranOn;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            threads.run([&](std::stop_token) { ranOn.insert(std::this_thread::get_id()); }));
        threads.join();
    }
    EXPECT_EQ(ranOn.size(), 1u);
    EXPECT_EQ(threads.threads(), 1u);

    std::latch started(3);
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(threads.run([&](std::stop_token stop) {
            started.count_down();
            if (waitForStop(stop)) ++stopped;
        }));
    started.wait();
    EXPECT_EQ(threads.threads(), 3u) << "the waiting thread and two new ones";
    EXPECT_TRUE(threads.stop(30s));
    EXPECT_EQ(stopped, 3);
    EXPECT_EQ(threads.threads(), 0u) << "stop() joins the waiting threads too";
}

// Jobs of a group may wait for one another, so none ever waits for a thread; afterwards only
// the kept threads stay, and only for a while.
TEST(TaskGroup, JobsNeverWaitForAThreadAndOnlyTheKeptThreadsStay) {
    struct Case {
        const char* name;
        base::TaskGroup::Pool pool;
        size_t stayAfterBurst;
        size_t stayLater;
    } cases[] = {
        {"two kept", {2, 30s}, 2, 2},
        {"none kept", {0, 30s}, 0, 0},
        {"kept no while", {4, 0ms}, 4, 0},
    };
    for (const auto& c : cases) {
        base::TaskGroup threads("burst", c.pool);
        std::latch together(5);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(threads.run([&](std::stop_token) { together.arrive_and_wait(); }));
        threads.join();
        EXPECT_LE(threads.threads(), c.stayAfterBurst) << c.name;
        EXPECT_GE(threads.threads(), c.stayLater) << c.name;
        EXPECT_TRUE(testsupport::waitFor([&] { return threads.threads() == c.stayLater; }))
            << c.name;
    }
}

TEST(QuitSequence, AsksEveryStepInOrderBeforeWaitingAndNamesTheLateOnes) {
    testsupport::LogCapture logs;
    std::vector<std::string> calls;
    auto step = [&](const std::string& name, bool ends) {
        return base::QuitSequence::Step{name, [&calls, name] { calls.push_back("ask " + name); },
                                        [&calls, name, ends](base::QuitSequence::Deadline) {
                                            calls.push_back("wait " + name);
                                            return ends;
                                        }};
    };
    base::QuitSequence quit;
    quit.add(step("agent", true));
    quit.add(step("watcher", false));
    quit.add(step("children", true));
    EXPECT_EQ(quit.run(std::chrono::steady_clock::now()), std::vector<std::string>{"watcher"});
    EXPECT_EQ(calls, (std::vector<std::string>{"ask agent", "ask watcher", "ask children",
                                               "wait agent", "wait watcher", "wait children"}));
    EXPECT_EQ(logs.count("at quit, watcher did not stop in time"), 1u);
}

TEST(QuitSequence, GroupsWindDownTogetherWithinOneDeadline) {
    // The first group's job ends only after the second group's job was asked to stop: that
    // happens in time only because every group is asked before any is waited for.
    base::TaskGroup first("first"), second("second");
    std::latch secondStopped(1), started(2);
    first.run([&](std::stop_token stop) {
        started.count_down();
        waitForStop(stop);
        secondStopped.wait();
    });
    second.run([&](std::stop_token stop) {
        started.count_down();
        if (waitForStop(stop)) secondStopped.count_down();
    });
    started.wait();
    base::QuitSequence quit;
    quit.add("first", first);
    quit.add("second", second);
    EXPECT_TRUE(quit.run(std::chrono::steady_clock::now() + 30s).empty());
    EXPECT_EQ(first.running() + second.running(), 0u);
}

}  // namespace
