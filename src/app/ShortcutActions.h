#pragma once
// The two quick actions that hand text to Vesk without opening a window ("zuroru ask",
// "zuroru send"): what they print and how they exit. Blocking; the application glue only
// forwards the text and prints the result.
#include <stop_token>
#include <string>

namespace zuroru {

struct ActionOutput {
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Asks and waits up to 600 s; prints the whole answer. Recorded in VeskState with via
// "shortcut" (the recording is posted to the main queue unless called on the main thread).
ActionOutput askVesk(const std::string& question, std::stop_token stop = {});
// Starts a job without waiting; prints its id, then "Sent to Vesk." on the next line.
ActionOutput sendToVesk(const std::string& text, std::stop_token stop = {});

}  // namespace zuroru
