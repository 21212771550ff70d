#pragma once
// The main window as the main menu acts on it: what the toolkit glue does for the menu's
// window items, with the window's state the menu's toggles read.
#include <string>

namespace zuroru {

// The standard editing commands, carried out on the window's focused widget.
enum class EditCommand { undo, redo, cut, copy, paste, pasteAsPlainText, remove, selectAll };

class MainMenuWindow {
  public:
    virtual ~MainMenuWindow() = default;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximised() const = 0;
    virtual void setMaximised(bool on) = 0;
    virtual void minimise() = 0;
    virtual void close() = 0;  // as the window's close button does
    virtual void showAbout(const std::string& name, const std::string& version) = 0;
    virtual void edit(EditCommand command) = 0;
};

}  // namespace zuroru
