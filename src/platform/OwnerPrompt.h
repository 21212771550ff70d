#pragma once
// A question to the person at the computer, with a one-line answer field, shown above other
// windows; it closes by itself after a time limit. Main thread only.
#include <functional>
#include <string>

namespace zuroru::platform {

struct OwnerReply {
    enum class Kind { sent, dismissed, timedOut };
    Kind kind = Kind::dismissed;
    std::string text;  // the field's text, exactly as typed (for `sent`)
    bool operator==(const OwnerReply&) const = default;
};

class OwnerPrompt {
  public:
    virtual ~OwnerPrompt() = default;
    // Shows one question (each call its own dialog); `done` runs once, on the main thread.
    virtual void ask(const std::string& question, double timeoutSeconds,
                     std::function<void(const OwnerReply&)> done) = 0;
};

}  // namespace zuroru::platform
