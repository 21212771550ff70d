#pragma once
// The clipboard through GTK's CLIPBOARD selection. Main thread only; needs GTK initialised.
#include "platform/Clipboard.h"

namespace zuroru::adapters {

class GtkSelectionClipboard : public platform::Clipboard {
  public:
    void requestText(std::function<void(std::optional<std::string>)> done) override;
    void setText(const std::string& text) override;
};

}  // namespace zuroru::adapters
