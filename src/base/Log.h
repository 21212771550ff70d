#pragma once
// One-line log messages. Text is always passed as text, never used as a format. The sink is
// the system log in the application and a capture buffer in tests.
#include <functional>
#include <string>
#include <string_view>

namespace zuroru::base {

enum class LogLevel { Debug, Default, Error };

using LogSink =
    std::function<void(LogLevel level, std::string_view category, std::string_view message)>;

void setLogSink(LogSink sink);
void log(std::string_view message);  // category "", default level
void log(LogLevel level, std::string_view category, std::string_view message);

}  // namespace zuroru::base
