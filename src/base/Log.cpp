/*
 * Routes each line to the one installed sink, or to standard error when there is none. The sink is
 * shared by all threads under a mutex; scopes swap it in and back out, and logging works on a
 * copy.
 */
#include "base/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace zuroru::base {
namespace {
std::mutex sinkMutex;
// Built on first use, so logging from another file's static initialiser finds it ready.
LogSink& sink() {
    static LogSink s;
    return s;
}

// Swaps the installed sink for `next`, answering the one it replaced.
LogSink exchangeSink(LogSink next) {
    std::lock_guard lock(sinkMutex);
    return std::exchange(sink(), std::move(next));
}
}  // namespace

LogSinkScope::LogSinkScope(LogSink s) : previous_(exchangeSink(std::move(s))) {}

LogSinkScope::~LogSinkScope() {
    exchangeSink(std::move(previous_));
}

void log(std::string_view message) {
    log(LogLevel::Default, "", message);
}

void log(LogLevel level, std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(logHead.size() + message.size());
    line.append(logHead).append(message);
    logAsWritten(level, category, line);
}

void logAsWritten(LogLevel level, std::string_view category, std::string_view line) {
    LogSink current;
    {
        std::lock_guard lock(sinkMutex);
        // Copied so the sink runs with the mutex free; a sink that logs would otherwise deadlock.
        current = sink();
    }
    if (current) return current(level, category, line);
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace zuroru::base
