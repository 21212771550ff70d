/*
 * Opens, hides and reuses one panel view while the model holds what it displays. The other ways of
 * opening end in show, which updates the model before presenting.
 */
#include "ask/AskPanelController.h"

namespace zuroru {

AskPanelController::AskPanelController(AskModel& model, ViewFactory makeView)
    : model_(model), makeView_(std::move(makeView)) {}

void AskPanelController::show(const std::optional<std::string>& question, bool autoSend,
                              const std::string& via) {
    // Without a factory there is no view, yet the question still reaches the model.
    if (!view_ && makeView_) view_ = makeView_(*this);
    if (question) {
        model_.setQuestion(*question);
        if (autoSend) model_.ask(via);
    }
    // Positioned only when it was hidden, so a panel already on screen stays where it is.
    if (view_) view_->present(!view_->isVisible());
    model_.raiseFocus();
}

void AskPanelController::showAnswer(const VeskState::Answer& answer) {
    model_.showStored(answer.question, answer.answer, answer.date, answer.via);
    show(std::nullopt, false, "hotkey");
}

void AskPanelController::toggle() {
    if (view_ && view_->isVisible() && view_->isKey())
        view_->hide();
    else
        show(std::nullopt, false, "hotkey");
}

void AskPanelController::hide() {
    if (view_) view_->hide();
}

void AskPanelController::openChat() {
    hide();
    if (onOpenChat) onOpenChat();
}

}  // namespace zuroru
