#pragma once
// Runs a system tool as a child process (the real one is adapters::Proc). Any thread.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace zuroru::platform {

struct ProcessResult {
    // Exit code, or the number of the signal that ended the child; -1 when it did not start.
    int32_t code = -1;
    std::string out;  // standard output, UTF-8, trimmed ("" when not UTF-8)
    std::string err;  // standard error likewise; the launch error when it did not start
    bool operator==(const ProcessResult&) const = default;
};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Waits for the child. A stop request ends the child as its time-out does.
    virtual ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                              double timeoutSeconds, std::stop_token stop) = 0;
};

}  // namespace zuroru::platform
