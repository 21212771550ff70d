#pragma once
// Starting the application when the user logs in. Main thread only.
#include <optional>
#include <string>

namespace zuroru::platform {

class LoginItems {
  public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LoginItems() = default;
    virtual Status status() const = 0;
    // Absent on success, else the error's message for the user.
    virtual std::optional<std::string> registerApp() = 0;
    virtual std::optional<std::string> unregisterApp() = 0;
    // Whether the system has a place where login items are managed that openSettings opens.
    virtual bool canOpenSettings() const = 0;
    // Opens that place (nothing happens without one).
    virtual void openSettings() = 0;
};

}  // namespace zuroru::platform
