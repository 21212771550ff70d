#pragma once
#include "platform/Preferences.h"

namespace zuroru {
// The user's switch for notifications about new assistant messages.

class AnswerNotifications {
  public:
    static constexpr const char* notifyKey = "vesk.mac.notify";

    // The boolean under notifyKey; a stored number 0 or 1 reads as false or true, and an absent
    // value or one of any other type reads as true.
    static bool enabled(const platform::Preferences& preferences);
};

}  // namespace zuroru
