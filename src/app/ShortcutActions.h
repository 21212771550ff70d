#pragma once
// The two quick actions that hand text to Vesk without opening a window ("zuroru ask",
// "zuroru send"): what they print and how they exit. Blocking; the application glue only
// forwards the text and prints the result.
#include <stop_token>
#include <string>

#include "core/CommandLine.h"

namespace zuroru {

class VeskAPI;

// What an action prints and how the process exits.
struct ActionOutput {
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

class ShortcutActions {
  public:
    explicit ShortcutActions(const VeskAPI& api) : api_(api) {}

    // Asks and waits up to 600 s; prints the whole answer. Recorded in VeskState with via
    // "shortcut" (the recording is posted to the main queue unless called on the main thread).
    ActionOutput ask(const std::string& question, std::stop_token stop = {}) const;
    // Starts a job without waiting; prints its id, then "Sent to Vesk." on the next line.
    ActionOutput send(const std::string& text, std::stop_token stop = {}) const;
    // The action of an "ask" or "send" invocation.
    ActionOutput run(const Invocation& invocation, std::stop_token stop = {}) const;

  private:
    const VeskAPI& api_;
};

}  // namespace zuroru
