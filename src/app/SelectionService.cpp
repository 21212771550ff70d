#include "app/SelectionService.h"

#include "ask/AskModel.h"
#include "base/MainQueue.h"
#include "platform/Clipboard.h"

namespace zuroru {

SelectionService::SelectionService(platform::Clipboard& primary, base::MainQueue& mainQueue,
                                   std::function<void(const std::string&)> askNow)
    : primary_(primary), mainQueue_(mainQueue), askNow_(std::move(askNow)) {}

void SelectionService::sendToVesk(std::function<void(const std::optional<std::string>&)> done) {
    primary_.requestText([this, done](const std::optional<std::string>& selected) {
        std::string text = trimmed(selected.value_or(""));
        if (text.empty()) return done(std::string(nothingSelected));
        // The panel opens on the next turn of the main queue; the caller returns at once.
        auto ask = askNow_;
        mainQueue_.post([ask, text] { ask(text); });
        done(std::nullopt);
    });
}

}  // namespace zuroru
