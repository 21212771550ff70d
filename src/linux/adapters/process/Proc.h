#pragma once
// Runs a system tool as a child process and collects what it wrote. No shell: the executable
// gets exactly the arguments given. Standard input is the null device; standard output and
// standard error are drained together while the child runs, so a child that writes much to
// either stream never blocks on a full pipe.
//
// The time-out sends the terminate signal (SIGTERM) to the child's process group; a child that
// is still running `terminateGrace` seconds later is killed (SIGKILL). The caller blocks until
// the child has ended and its streams are read. A stop request ends the child as the time-out
// does, at once.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "linux/adapters/process/ChildGroups.h"
#include "platform/ProcessRunner.h"

namespace zuroru::adapters {

class Proc {
  public:
    // {code, out, err}: exit code or signal number (-1: not started), trimmed UTF-8 streams.
    using Result = platform::ProcessResult;

    static constexpr double terminateGrace = 2.0;
    // Bytes kept per stream; the rest is read and dropped so the child can go on.
    static constexpr size_t streamCap = 16u << 20;

    // With `groups`, the child's group is recorded there while it runs (so the application can
    // end it at quit); once those are ending no child starts.
    static Result run(const std::string& path, const std::vector<std::string>& arguments,
                      double timeout, std::stop_token stop = {}, ChildGroups* groups = nullptr);

    // The stream text of the record: valid UTF-8 trimmed of white space, else "".
    static std::string streamText(std::string bytes);
};

// Proc as the platform's process runner (installed by the composition root), recording its
// children in `groups`.
class ProcRunner final : public platform::ProcessRunner {
  public:
    explicit ProcRunner(ChildGroups& groups) : groups_(groups) {}
    platform::ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                                double timeoutSeconds, std::stop_token stop) override {
        return Proc::run(path, arguments, timeoutSeconds, stop, &groups_);
    }

  private:
    ChildGroups& groups_;
};

}  // namespace zuroru::adapters
