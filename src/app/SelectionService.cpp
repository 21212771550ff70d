#include "app/SelectionService.h"

#include "ask/AskModel.h"
#include "base/MainQueue.h"
#include "platform/Clipboard.h"

namespace zuroru {

SelectionService::SelectionService(platform::Clipboard& primary, platform::Clipboard& clipboard,
                                   base::MainQueue& mainQueue,
                                   std::function<void(const std::string&)> askNow)
    : primary_(primary), clipboard_(clipboard), mainQueue_(mainQueue), askNow_(std::move(askNow)) {}

void SelectionService::sendToVesk(std::function<void(const std::optional<std::string>&)> done) {
    auto deliver = [this, done](const std::optional<std::string>& text) {
        std::string trimmedText = trimmed(text.value_or(""));
        if (trimmedText.empty()) return done(std::string(nothingSelected));
        // The panel opens on the next turn of the main queue; the caller returns at once.
        auto ask = askNow_;
        mainQueue_.post([ask, trimmedText] { ask(trimmedText); });
        done(std::nullopt);
    };
    primary_.requestText([this, deliver](std::optional<std::string> selected) {
        if (!trimmed(selected.value_or("")).empty()) return deliver(selected);
        clipboard_.requestText(deliver);
    });
}

}  // namespace zuroru
