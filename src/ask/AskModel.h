#pragma once
// The state of one exchange in the Ask panel: the question being typed, the question asked,
// its answer or error, whether it is in flight, and the status line. Main thread only; the ask
// itself runs in the background and its result comes back through the main queue.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/Anchor.h"
#include "base/Clock.h"

namespace zuroru {

namespace base {
class MainQueue;
}
namespace platform {
class Clipboard;
class Notifier;
}  // namespace platform

class AskModel {
  public:
    static constexpr double askLimit = 900;  // seconds

    struct Services {
        // Asks the service and waits for the answer; throws an exception whose what() is the
        // message for the user. Records the answer in the shared store.
        std::function<std::string(const std::string& question, const std::string& via, double limit,
                                  std::stop_token stop)>
            ask;
        // Runs work in the background (a task group owned elsewhere).
        std::function<void(std::function<void(std::stop_token)>)> runInBackground;
        base::MainQueue& mainQueue;
        base::Clock& clock;
        platform::Clipboard& clipboard;
        platform::Notifier& notifier;
        std::function<std::string(base::Clock::WallTime)> formatTime;
        // The notification body for an answer (the plain, shortened text).
        std::function<std::string(const std::string& answer)> notificationBody;
        std::function<bool()> panelIsKey;
    };

    explicit AskModel(Services services);
    ~AskModel();
    AskModel(const AskModel&) = delete;
    AskModel& operator=(const AskModel&) = delete;

    std::string question;  // the input field, written by the view
    const std::string& asked() const { return asked_; }
    const std::string& answer() const { return answer_; }
    const std::string& error() const { return error_; }
    bool busy() const { return busy_; }
    const std::string& status() const { return status_; }
    int focusToken() const { return focusToken_; }

    // Called after every change the model makes itself (not after writes to `question` by the
    // view).
    std::function<void()> onChange;

    // Sends the current question unless it is blank or one is in flight.
    void ask(const std::string& via);
    void copy();
    // Shows a stored exchange.
    void showStored(const std::string& question, const std::string& answer,
                    base::Clock::WallTime date, const std::string& via);
    void setQuestion(const std::string& text);
    void raiseFocus();
    // Whether the Ask button may be pressed.
    bool canAsk() const;
    // Whether the exchange block (question asked, answer or error, status) shows.
    bool showsExchange() const;

  private:
    void changed();
    void finished(const std::string& reply, base::Clock::TimePoint start);
    void failed(const std::string& message);

    Services s_;
    std::string asked_, answer_, error_, status_;
    bool busy_ = false;
    int focusToken_ = 0;
    base::Anchor<AskModel> anchor_;
};

// Text with white space and line breaks stripped from both ends.
std::string trimmed(const std::string& text);

}  // namespace zuroru
