#pragma once
// The simple device actions: a notification, the clipboard, the frontmost application and
// opening a link. Each runs its user-interface step on the main thread.
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "device/DeviceServices.h"
#include "device/Outcome.h"

namespace zuroru {

class DeskActions {
  public:
    explicit DeskActions(const DeviceServices& services) : s_(services) {}

    Outcome notify(const nlohmann::json& args) const;
    Outcome clipboardGet(std::stop_token stop = {}) const;
    Outcome clipboardSet(const nlohmann::json& args, std::stop_token stop = {}) const;
    Outcome openURL(const nlohmann::json& args, std::stop_token stop = {}) const;
    // The frontmost application and the title of its front window, as compact JSON.
    Outcome frontmost(std::stop_token stop = {}) const;
    Outcome frontmostNow() const;  // main thread

    // Posts a user notification now (title, body, the default sound, a fresh identifier).
    void postNotification(const std::string& title, const std::string& body) const;

  private:
    DeviceServices s_;
};

}  // namespace zuroru
