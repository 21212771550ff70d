#pragma once
// Sends the text the user selected in any application to the Ask panel, which asks at once
// (via "services"). The selection is the primary selection only: the clipboard often holds
// something copied on purpose, a password among them, and is never sent. Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace zuroru {

namespace base {
class MainQueue;
}
namespace platform {
class Clipboard;
}

class SelectionService {
  public:
    static constexpr const char* nothingSelected = "No text was selected.";

    SelectionService(platform::Clipboard& primary, base::MainQueue& mainQueue,
                     std::function<void(const std::string& text)> askNow);

    // `done` gets absent when the text went to the panel, else the message for the user.
    void sendToVesk(std::function<void(const std::optional<std::string>& error)> done);

  private:
    platform::Clipboard& primary_;
    base::MainQueue& mainQueue_;
    std::function<void(const std::string&)> askNow_;
};

}  // namespace zuroru
