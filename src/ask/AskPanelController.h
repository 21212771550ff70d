#pragma once
// The one Ask panel: made on first show and reused, it shows the model's exchange, takes a
// question (prefilled by links, sent at once by the selection service), and hides on Escape.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ask/AskModel.h"
#include "core/VeskState.h"

namespace zuroru {

// The panel window as the controller sees it.
class AskPanelView {
  public:
    virtual ~AskPanelView() = default;
    virtual bool isVisible() const = 0;
    virtual bool isKey() const = 0;
    // Places the panel (centred, near the top of the visible area) when `position`, then
    // shows it in front with the keyboard focus, even when another application is active.
    virtual void present(bool position) = 0;
    virtual void hide() = 0;
};

class AskPanelController {
  public:
    using ViewFactory = std::function<std::unique_ptr<AskPanelView>(AskPanelController&)>;

    AskPanelController(AskModel& model, ViewFactory makeView);

    void show(const std::optional<std::string>& question, bool autoSend, const std::string& via);
    void showAnswer(const VeskState::Answer& answer);
    // The Ask hot key: hides the panel when it is in front, else shows it.
    void toggle();
    void hide();
    bool isKey() const { return view_ && view_->isKey(); }
    bool isVisible() const { return view_ && view_->isVisible(); }

    // "Open chat": hides the panel, then shows the main window and reloads the chat page.
    void openChat();
    std::function<void()> onOpenChat;

    AskModel& model() { return model_; }
    AskPanelView* view() { return view_.get(); }

  private:
    AskModel& model_;
    ViewFactory makeView_;
    std::unique_ptr<AskPanelView> view_;
};

}  // namespace zuroru
