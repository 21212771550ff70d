#pragma once
// The clipboard through GTK's CLIPBOARD selection (or, for reading what is selected, the
// PRIMARY selection). Main thread only; needs GTK initialised.
#include "platform/Clipboard.h"

namespace zuroru::adapters {

class GtkSelectionClipboard : public platform::Clipboard {
  public:
    enum class Selection { clipboard, primary };
    explicit GtkSelectionClipboard(Selection selection = Selection::clipboard)
        : selection_(selection) {}
    void requestText(std::function<void(std::optional<std::string>)> done) override;
    void setText(const std::string& text) override;

  private:
    Selection selection_;
};

}  // namespace zuroru::adapters
