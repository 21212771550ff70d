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
ActionOutput attempt(const std::function<std::string()>& action) {
    try {
        return {0, action(), ""};
    } catch (const std::exception& e) {
        return {1, "", line(e.what())};
    }
}

}  // namespace

ActionOutput ShortcutActions::ask(const std::string& question, std::stop_token stop) const {
    return attempt([&] { return line(api_.ask(question, via, askLimitSeconds, stop)); });
}

ActionOutput ShortcutActions::send(const std::string& text, std::stop_token stop) const {
    return attempt([&] { return line(api_.startJob(text, via, stop)) + "Sent to Vesk.\n"; });
}

ActionOutput ShortcutActions::run(const Invocation& invocation, std::stop_token stop) const {
    return invocation.kind == Invocation::Kind::Ask ? ask(invocation.text, stop)
                                                    : send(invocation.text, stop);
}

}  // namespace zuroru
