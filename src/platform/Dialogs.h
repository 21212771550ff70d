#pragma once
// Alerts that ask the user something: a message, an optional text field and buttons. They are
// attached to the main window when it is on screen (modal to it), otherwise shown on their own.
// The answer comes later, on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::platform {

struct Alert {
    std::string message;                        // the message text (bold first line)
    std::string informative;                    // the text under it; may be empty
    std::vector<std::string> buttons = {"OK"};  // the first is the default
    bool warning = false;                       // warning style
    bool firstIsDestructive = false;  // the first button does something that cannot be undone
    struct TextField {
        std::string text;
        std::string placeholder;
        int width = 240, height = 24;
    };
    std::optional<TextField> field;  // an editable text field, focused
    bool activate = false;           // bring the application to the front first
    bool standalone = false;         // never attached to a window
};

struct AlertAnswer {
    int button = -1;   // index into Alert::buttons; -1 when closed without a button
    std::string text;  // the text field's text
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows the alert; `done` runs once, on the main thread, when it closes.
    virtual void show(const Alert& alert, std::function<void(const AlertAnswer&)> done) = 0;
};

}  // namespace zuroru::platform
