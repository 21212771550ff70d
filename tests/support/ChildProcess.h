#pragma once
// A child process for integration and gui tests: started with posix_spawn in its own process
// group (so stopping it also stops what it started), with environment additions, standard
// input from /dev/null and standard output and error captured in <artifacts>/logs/<name>.log.
// The destructor stops it (SIGTERM to the group, then SIGKILL after a grace period).
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuroru {

namespace testsupport {

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in PATH
    // Set in (or replacing in) the test's own environment; a value of std::nullopt removes
    // the variable.
    std::map<std::string, std::optional<std::string>> env;
    // Log file name without ".log"; empty: "<Suite>.<Test>-<program>". A name used again by
    // this test process gets a counter appended.
    std::string logName;
    std::string workDir;  // empty: the test's own
};

class ChildProcess {
  public:
    // Throws std::runtime_error when the process cannot be started.
    explicit ChildProcess(ChildSpec spec);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit code once it ended (128 + the signal number when a signal ended it).
    std::optional<int> exitCode();
    // Waits up to `deadline` for the end; the exit code, or nothing when still running.
    std::optional<int> waitExit(std::chrono::milliseconds deadline);
    // SIGTERM to the process group, SIGKILL after `grace`; returns the exit code.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Sends a signal to the process (not its group).
    void signal(int sig);

    const std::string& logPath() const { return logPath_; }
    std::string output() const;  // the log as written so far

  private:
    void reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::string logPath_;
};

}  // namespace testsupport

}  // namespace zuroru
