// Proc.run with real children: streams, statuses, the time-out and launch failures.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "linux/adapters/process/ChildGroups.h"
#include "linux/adapters/process/Proc.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

adapters::Proc::Result sh(const std::string& script, double timeout = 20) {
    return adapters::Proc::run("/bin/sh", {"-c", script}, timeout);
}

TEST(ProcTest, StatusesAndTrimmedStreams) {
    struct Case {
        const char* script;
        adapters::Proc::Result expected;
    } cases[] = {
        {"printf '  hello\\n\\n'; printf ' oops \\n' >&2", {0, "hello", "oops"}},
        {"exit 3", {3, "", ""}},
        {"printf 'caf\\303\\251'", {0, "café", ""}},
        {"printf 'bad \\377 bytes'; printf 'fine' >&2; exit 1", {1, "", "fine"}},  // not UTF-8
        {"kill -9 $$", {9, "", ""}},
        {"cat; echo done", {0, "done", ""}},  // standard input is the null device
    };
    for (const auto& c : cases) EXPECT_EQ(sh(c.script), c.expected) << c.script;
}

TEST(ProcTest, ArgumentsReachTheToolUntouchedWithoutAShell) {
    auto r = adapters::Proc::run("/bin/echo", {"$HOME", "a b", "*", "`id`"}, 10);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "$HOME a b * `id`");
}

TEST(ProcTest, MissingOrUnrunnableToolReportsMinusOneAndTheLaunchError) {
    auto missing = adapters::Proc::run("/nonexistent/tool", {"x"}, 5);
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "/nonexistent/tool: No such file or directory");

    auto folder = adapters::Proc::run("/tmp", {}, 5);
    EXPECT_EQ(folder.code, -1);
    EXPECT_EQ(folder.err, "/tmp: Permission denied");
}

TEST(ProcTest, BothFullPipesAreDrainedWhileTheChildRuns) {
    // 3 MiB on each stream, interleaved: a runner that read one stream at a time would stall.
    auto r =
        sh("i=0; while [ $i -lt 48 ]; do head -c 65536 /dev/zero | tr '\\0' a; "
           "head -c 65536 /dev/zero | tr '\\0' b >&2; i=$((i+1)); done");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.size(), 48u * 65536);
    EXPECT_EQ(r.err.size(), 48u * 65536);
    EXPECT_EQ(r.out.find_first_not_of('a'), std::string::npos);
}

// The time-out, and a stop request (a long Shortcut when the application quits), send the
// terminate signal to the child and its children: the shell waits on a sleep that inherited
// its pipes, and both must end.
TEST(ProcTest, TimeOutOrStopSendsTheTerminateSignalToTheChildAndItsChildren) {
    struct Case {
        const char* what;
        const char* script;
        double timeout;
        bool stopped;
        const char* out;
    };
    const Case cases[] = {
        // Seconds of time-out, so even a loaded machine has started the shell and its echo.
        {"time-out", "echo started; sleep 60; echo never", 5, false, "started"},
        {"stop request", "sleep 300; echo never", 300, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::stop_source stopper;
        if (c.stopped) stopper.request_stop();
        const auto start = Clock::now();
        auto r = adapters::Proc::run("/bin/sh", {"-c", c.script}, c.timeout, stopper.get_token());
        EXPECT_EQ(r.code, 15);
        EXPECT_EQ(r.out, c.out);
        EXPECT_LT(secondsSince(start), 30.0);
    }
}

TEST(ProcTest, ChildIgnoringTheTerminateSignalIsKilledAfterTheGrace) {
    auto start = Clock::now();
    // The trap is set long before the time-out; a signal before it would end the shell at once.
    auto r = sh("trap '' TERM; echo ready; while :; do sleep 0.05; done", 5);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.out, "ready");
    EXPECT_GE(secondsSince(start), 5 + adapters::Proc::terminateGrace);
    EXPECT_LT(secondsSince(start), 30.0);
}

TEST(ProcTest, StrayGrandchildHoldingThePipesDoesNotHoldTheCaller) {
    auto start = Clock::now();
    auto r = sh("(sleep 30 &) ; echo parent done", 120);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "parent done");
    EXPECT_LT(secondsSince(start), 15.0);
}

// Quit: every recorded child group ends (the terminate signal, then the kill signal for one
// that ignores it), the callers return, no process of those groups is left, and nothing new
// starts.
TEST(ProcTest, EndingTheChildGroupsEndsRunningChildrenAndRefusesNewOnes) {
    adapters::ChildGroups groups;
    auto run = [&](const std::string& script) {
        return std::async(std::launch::async, [&groups, script] {
            return adapters::Proc::run("/bin/sh", {"-c", script}, 600, {}, &groups);
        });
    };
    // Each script leaves a mark once it is ready (the stubborn one has its trap), so the
    // signals never arrive before the shell has set it up.
    testsupport::TempDir marks;
    const std::string politeMark = marks / "polite", stubbornMark = marks / "stubborn";
    auto polite = run("echo $$; touch '" + politeMark + "'; sleep 600; echo never");
    auto stubborn =
        run("trap '' TERM; echo $$; touch '" + stubbornMark + "'; while :; do sleep 0.05; done");
    ASSERT_TRUE(testsupport::waitFor([&] {
        return groups.size() == 2 && std::filesystem::exists(politeMark) &&
               std::filesystem::exists(stubbornMark);
    }));

    groups.terminateAll();
    auto now = Clock::now();
    EXPECT_TRUE(groups.waitUntil(now + std::chrono::seconds(1), now + std::chrono::seconds(20)));
    ASSERT_EQ(polite.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(stubborn.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto politeResult = polite.get(), stubbornResult = stubborn.get();
    EXPECT_EQ(politeResult.code, 15);
    EXPECT_EQ(stubbornResult.code, 9);
    for (const auto& r : {politeResult, stubbornResult}) {
        ASSERT_FALSE(r.out.empty());
        pid_t group = std::stoi(r.out);
        // (A killed grandchild may be a zombie for a moment, until its new parent reaps it.)
        EXPECT_TRUE(testsupport::waitFor([&] { return kill(-group, 0) == -1 && errno == ESRCH; }))
            << "a process of group " << group << " is left";
    }

    auto late = adapters::Proc::run("/bin/sh", {"-c", "echo ran"}, 10, {}, &groups);
    EXPECT_EQ(late, (adapters::Proc::Result{-1, "",
                                            "/bin/sh: not started, the application is quitting"}));
}

}  // namespace
