/*
 * Starts a program in a process group of its own with its output in a log file, and follows it to
 * its end. The constructor spawns it, and running(), exitCode() and waitExit() all collect its
 * status through reap(), which stores the exit code once. stop() ends the whole group, and the
 * destructor calls it, so a test that fails early leaves no running child behind.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/Artifacts.h"
#include "support/Files.h"
#include "support/WaitFor.h"

extern char** environ;  // the process environment (POSIX)

namespace zuroru {

namespace testsupport {
namespace {

// Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is kept.
// Inside test S.T, "/usr/bin/import" becomes "S.T-import".
std::string defaultLogName(const std::string& program) {
    std::string name = program.substr(program.find_last_of('/') + 1);
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name() + "-" + name;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

// Names are unique within this process: a second "app" becomes "app-2", a third "app-3". The lock
// keeps two threads from picking the same one.
std::string uniqueLogPath(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> used;
    std::lock_guard lock(mutex);
    std::string candidate = name;
    for (int n = 2; used.count(candidate); ++n) candidate = name + "-" + std::to_string(n);
    used.insert(candidate);
    return logsDir() + "/" + candidate + ".log";
}

// An inherited entry named in `changes` is left out and added again only if it has a value, so an
// absent value unsets the variable.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

}  // namespace

ChildProcess::ChildProcess(ChildSpec spec) {
    if (spec.argv.empty()) throw std::runtime_error("ChildProcess: no program given");
    logPath_ = uniqueLogPath(spec.logName.empty() ? defaultLogName(spec.argv[0]) : spec.logName);

    std::vector<char*> argv;
    // These pointers lead into spec.argv, and those in envp into envStrings, so neither may change
    // before posix_spawnp returns.
    for (auto& a : spec.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environmentWith(spec.env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Stderr shares the open file of stdout and thus its write position, so neither stream
    // overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!spec.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, and default signal handling whatever the test runner blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // 0 asks for a new group whose id is the child's process id; stop() relies on this when it
    // signals -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int err = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + spec.argv[0] + ": " + std::strerror(err));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) stop();
}

void ChildProcess::reap(bool block) {
    // Once the status is collected the system may reuse the process id, so it is not waited for
    // again.
    if (pid_ <= 0 || exitCode_) return;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        // As in a shell, an end by signal counts as 128 plus its number: SIGKILL (9) gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (r < 0) {
        exitCode_ = -1;  // not our child any more; nothing to wait for
    }
}

bool ChildProcess::running() {
    reap(false);
    return pid_ > 0 && !exitCode_;
}

std::optional<int> ChildProcess::exitCode() {
    reap(false);
    return exitCode_;
}

// Each poll also collects the status, so the result is the exit code, or absent if the child still
// runs at the deadline.
std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds deadline) {
    waitFor([&] { return !running(); }, deadline, std::chrono::milliseconds(10));
    return exitCode_;
}

// SIGTERM lets the group finish in order; only a child still running after `grace` is killed, and
// the blocking wait then ends soon because SIGKILL cannot be caught. A child that had already
// ended gets no signal, and its stored code is returned.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (running()) {
        ::kill(-pid_, SIGTERM);
        if (!waitExit(grace)) {
            ::kill(-pid_, SIGKILL);
            reap(true);
        }
        // What it started may outlive it in its group.
        ::kill(-pid_, SIGKILL);
    }
    return exitCode_.value_or(-1);
}

// Reaches the child alone, not its group. Checking running() first avoids signalling a process id
// that is already collected.
void ChildProcess::signal(int sig) {
    if (running()) ::kill(pid_, sig);
}

std::string ChildProcess::output() const {
    return readFile(logPath_);
}

}  // namespace testsupport

}  // namespace zuroru
