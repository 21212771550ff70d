#pragma once
// The "ask" command's question to the person at the computer: shown by the owner prompt on the
// main thread, its reply (sent, dismissed, no answer in time) turned into an Outcome.
#include <stop_token>
#include <string>

#include "base/MainQueue.h"
#include "device/Outcome.h"
#include "platform/OwnerPrompt.h"

namespace zuroru {

class OwnerQuestion {
  public:
    static constexpr double timeout = 180;

    OwnerQuestion(base::MainQueue& mainQueue, platform::OwnerPrompt& prompt)
        : mainQueue_(mainQueue), prompt_(prompt) {}

    // Waits for the reply on the calling task; a stop request ends the wait with a failure.
    Outcome ask(const std::string& question, double timeoutSeconds,
                std::stop_token stop = {}) const;

  private:
    base::MainQueue& mainQueue_;
    platform::OwnerPrompt& prompt_;
};

}  // namespace zuroru
