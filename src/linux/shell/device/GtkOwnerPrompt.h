#pragma once
// The owner question as a GTK dialog above other windows: "Vesk asks", the question, a one-line
// answer field and the buttons "Send" (default) and "Dismiss". Each question gets its own
// dialog and closes by itself after its time limit; Return and space in its first half second
// are dropped, so typing meant for another window cannot answer it. Main thread only.
#include <string>

#include "base/Clock.h"
#include "platform/OwnerPrompt.h"

namespace zuroru::shell {

class GtkOwnerPrompt : public platform::OwnerPrompt {
  public:
    explicit GtkOwnerPrompt(const base::Clock& clock) : clock_(clock) {}
    void ask(const std::string& question, double timeoutSeconds,
             std::function<void(const platform::OwnerReply&)> done) override;

    // The dialogs' texts (the title is also the window's title, so it can be told apart).
    static constexpr const char* title = "Vesk asks";
    static constexpr const char* placeholder = "Your answer";
    static constexpr const char* sendLabel = "Send";
    static constexpr const char* dismissLabel = "Dismiss";

  private:
    const base::Clock& clock_;
};

}  // namespace zuroru::shell
