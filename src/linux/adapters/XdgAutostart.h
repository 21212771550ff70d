#pragma once
// Launch at login as an XDG autostart entry: `<autostart folder>/<app id>.desktop` starting
// the executable by its stable path. Turning it off keeps the file with `Hidden=true`, which
// every session manager honours. There is nothing to approve on this platform, so the status
// is never "requires approval". Main thread only.
#include <string>

#include "platform/LoginItems.h"

namespace zuroru::adapters {

class XdgAutostart : public platform::LoginItems {
  public:
    XdgAutostart(std::string folder, std::string appID, std::string displayName,
                 std::string executable);
    // `$XDG_CONFIG_HOME/autostart`.
    static std::string defaultFolder();

    Status status() const override;
    std::optional<std::string> registerApp() override;
    std::optional<std::string> unregisterApp() override;
    void openSettings() override {}

    const std::string& path() const { return path_; }
    // The entry's text; `hidden` turns it off.
    std::string entry(bool hidden) const;

  private:
    std::optional<std::string> write(bool hidden);

    std::string folder_, appID_, displayName_, executable_, path_;
};

}  // namespace zuroru::adapters
