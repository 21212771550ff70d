#include "base/Log.h"

#include <cstdio>
#include <mutex>

namespace zuroru::base {
namespace {
std::mutex sinkMutex;
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void setLogSink(LogSink s) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

void log(std::string_view message) {
    log(LogLevel::Default, "", message);
}

void log(LogLevel level, std::string_view category, std::string_view message) {
    LogSink current;
    {
        std::lock_guard lock(sinkMutex);
        current = sink();
    }
    if (current) return current(level, category, message);
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}

}  // namespace zuroru::base
