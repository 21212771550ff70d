#pragma once
// Captures base::log lines for the life of the object (then the sink before it comes back).
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace zuroru {

namespace testsupport {

class LogCapture {
  public:
    struct Line {
        base::LogLevel level;
        std::string category;
        std::string message;
    };

    LogCapture()
        : scope_([this](base::LogLevel level, std::string_view category, std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.push_back({level, std::string(category), std::string(line)});
          }) {}
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // How many lines contain `needle`.
    size_t count(const std::string& needle) const {
        std::lock_guard lock(mutex_);
        return std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
            return l.message.find(needle) != std::string::npos;
        });
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return lines_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    base::LogSinkScope scope_;  // last: gone before the lines it fills
};

}  // namespace testsupport

}  // namespace zuroru
