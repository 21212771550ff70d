#include "watcher/AnswerNotifications.h"

namespace zuroru {

bool AnswerNotifications::enabled(const platform::Preferences& preferences) {
    auto value = preferences.value(notifyKey);
    if (!value) return true;
    if (auto* flag = std::get_if<bool>(&*value)) return *flag;
    // A number stands for a boolean only as 0 or 1; any other value keeps the default (on).
    if (auto* number = std::get_if<int64_t>(&*value)) return *number != 0;
    if (auto* number = std::get_if<double>(&*value)) return *number != 0.0;
    return true;
}

}  // namespace zuroru
