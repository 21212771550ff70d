#pragma once
// One-line log messages. Text is always passed as text, never used as a format.
//
// Every line starts with the application's head, "ZuroRU: ", added here in one place; the few
// lines that carry a head of their own (the sign-in events, the session hook, a failed
// download, the device's posting) are written as given.
//
// The sink is installed by whoever owns the process's logging: the composition root (the
// system log) or a test (a capture), each for the lifetime of a LogSinkScope. With none
// installed, lines go to standard error.
#include <functional>
#include <string>
#include <string_view>

namespace zuroru::base {

enum class LogLevel { Debug, Default, Error };

using LogSink =
    std::function<void(LogLevel level, std::string_view category, std::string_view line)>;

inline constexpr std::string_view logHead = "ZuroRU: ";

void log(std::string_view message);  // category "", default level
void log(LogLevel level, std::string_view category, std::string_view message);
// A line whose head is its own: written without the application's head.
void logAsWritten(LogLevel level, std::string_view category, std::string_view line);

// Installs `sink` while it lives; the sink before it comes back when it goes. Scopes end in the
// reverse order of their start.
class LogSinkScope {
  public:
    explicit LogSinkScope(LogSink sink);
    ~LogSinkScope();
    LogSinkScope(const LogSinkScope&) = delete;
    LogSinkScope& operator=(const LogSinkScope&) = delete;

  private:
    LogSink previous_;
};

}  // namespace zuroru::base
