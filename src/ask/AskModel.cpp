/*
 * Carries one question from the input field to an answer or an error. ask marks the model busy and
 * hands the waiting to a background task, which posts its outcome to the main queue, where
 * finished or failed updates the state. Each of these steps ends in changed, so the view redraws
 * from the model.
 */
#include "ask/AskModel.h"

#include <exception>

#include "base/MainQueue.h"
#include "base/Uuid.h"
#include "platform/Clipboard.h"
#include "platform/Notifier.h"

namespace zuroru {

std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

AskModel::AskModel(Services services) : s_(std::move(services)), anchor_(this) {}

AskModel::~AskModel() = default;

void AskModel::changed() {
    if (onChange) onChange();
}

bool AskModel::canAsk() const {
    return !trimmed(question).empty();
}

// The busy test keeps the block visible between sending and the reply, when answer and error are
// both empty.
bool AskModel::showsExchange() const {
    return !asked_.empty() && (busy_ || !answer_.empty() || !error_.empty());
}

void AskModel::setQuestion(const std::string& text) {
    question = text;
    changed();
}

void AskModel::raiseFocus() {
    ++focusToken_;
    changed();
}

void AskModel::ask(const std::string& via) {
    std::string text = trimmed(question);
    // The busy check keeps a second question from starting while one is in flight, so one reply
    // cannot overwrite another's.
    if (text.empty() || busy_) return;
    asked_ = text;
    answer_.clear();
    error_.clear();
    busy_ = true;
    status_ = "Asking Vesk…";
    changed();

    auto start = s_.clock.now();
    // The background task gets copies and the queue, not the model itself. The weak reference is
    // read only inside the posted function, on the main thread, so a model destroyed meanwhile is
    // skipped.
    auto weak = anchor_.weak();
    auto ask = s_.ask;
    auto& mainQueue = s_.mainQueue;
    s_.runInBackground([weak, ask, text, via, start, &mainQueue](std::stop_token stop) {
        std::string reply, message;
        bool ok = true;
        try {
            reply = ask(text, via, askLimit, stop);
        } catch (const std::exception& e) {
            ok = false;
            message = e.what();
        }
        mainQueue.post([weak, ok, reply, message, start] {
            AskModel* self = weak.get();
            if (!self) return;
            if (ok)
                self->finished(reply, start);
            else
                self->failed(message);
        });
    });
}

void AskModel::finished(const std::string& reply, base::Clock::TimePoint start) {
    answer_ = reply.empty() ? "(Vesk answered with nothing.)" : reply;
    busy_ = false;
    // The cast drops fractions, so 3.9 seconds is shown as 3.
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(s_.clock.now() - start);
    status_ = "Answered in " + std::to_string(elapsed.count()) + " s · " +
              s_.formatTime(s_.clock.wallNow());
    // Cleared only on success; after a failure the text stays in the field and can be sent again.
    question.clear();
    changed();
    // A panel with the keyboard focus already shows the answer. If panelIsKey is not set, the
    // notification is delivered.
    if (s_.panelIsKey && s_.panelIsKey()) return;
    // Announced whatever the notification switch says: the user asked for this answer.
    platform::UserNotification n;
    n.identifier = base::newUuid();
    n.title = "Vesk answered";
    n.body = s_.notificationBody(reply);
    n.sound = true;
    s_.notifier.deliver(n);
}

void AskModel::failed(const std::string& message) {
    error_ = message;
    busy_ = false;
    status_.clear();
    changed();
}

void AskModel::copy() {
    s_.clipboard.setText(answer_);
    status_ = "Copied · " + s_.formatTime(s_.clock.wallNow());
    changed();
}

void AskModel::showStored(const std::string& q, const std::string& a, base::Clock::WallTime date,
                          const std::string& via) {
    asked_ = q;
    answer_ = a;
    error_.clear();
    status_ = "Answered " + s_.formatTime(date) + " · via " + via;
    changed();
}

}  // namespace zuroru
