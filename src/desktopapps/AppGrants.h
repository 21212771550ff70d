#pragma once
// The apps the person allowed the page to see or use, kept in the preferences so the answer
// stands in later runs. A grant names one app by its desktop-file id; an entry that is not a
// well-formed grant counts as none. Reads on any thread; only the consent flow and the settings
// write, on the main thread, so a read-modify-write never races another.
#include <string>
#include <vector>

#include "platform/AppConsent.h"
#include "platform/Preferences.h"

namespace zuroru {

class AppGrants {
  public:
    // A dictionary: app id -> {"see": bool, "use": bool, "name": string, "token": string}.
    static constexpr const char* key = "vesk.desktopApps.grants";

    struct Grant {
        std::string app;
        bool see = false, use = false;
        std::string name;   // the app's name when it was allowed; "" when unknown
        std::string token;  // what the asker needs to restore it; "" for our own dialog
        bool operator==(const Grant&) const = default;
    };

    explicit AppGrants(platform::Preferences& preferences) : preferences_(preferences) {}

    bool allows(const std::string& app, platform::AppAccess access) const;
    bool anyAllows(platform::AppAccess access) const;
    // Every well-formed grant that allows something, in id order.
    std::vector<Grant> list() const;

    void record(const platform::ConsentQuestion& question, const std::string& token);
    void revoke(const std::string& app);

  private:
    platform::Preferences& preferences_;
};

}  // namespace zuroru
