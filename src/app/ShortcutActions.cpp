#include "app/ShortcutActions.h"

#include <exception>
#include <functional>

#include "server/VeskAPI.h"

namespace zuroru {

namespace {

constexpr const char* via = "shortcut";
constexpr double askLimitSeconds = 600;

std::string line(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// The error's message is what the user reads, as the system would show it.
ActionOutput run(const std::function<std::string()>& action) {
    try {
        return {0, action(), ""};
    } catch (const std::exception& e) {
        return {1, "", line(e.what())};
    }
}

}  // namespace

ActionOutput askVesk(const std::string& question, std::stop_token stop) {
    return run([&] { return line(VeskAPI::ask(question, via, askLimitSeconds, stop)); });
}

ActionOutput sendToVesk(const std::string& text, std::stop_token stop) {
    return run([&] { return line(VeskAPI::startJob(text, via, stop)) + "Sent to Vesk.\n"; });
}

}  // namespace zuroru
