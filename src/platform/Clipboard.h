#pragma once
// The system clipboard (on X11 the CLIPBOARD selection). Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace zuroru::platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Asks for the clipboard's plain text; `done` runs on the main thread with the text, or
    // absent when the clipboard holds no text (an image, nothing at all).
    virtual void requestText(std::function<void(std::optional<std::string>)> done) = 0;
    // Clears the clipboard and puts `text` on it as plain text.
    virtual void setText(const std::string& text) = 0;
};

}  // namespace zuroru::platform
