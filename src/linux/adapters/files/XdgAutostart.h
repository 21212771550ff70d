#pragma once
// Launch at login as an XDG autostart entry: `<autostart folder>/<app id>.desktop` starting
// the executable by its stable path. Turning it off keeps the file with `Hidden=true`, which
// every session manager honours. There is nothing to approve on this platform, so the status
// is never "requires approval". The place where login items are managed is the desktop's own
// startup-programs settings when one is installed, else the autostart folder in the file
// manager. Main thread only.
#include <string>
#include <vector>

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
    bool canOpenSettings() const override;
    void openSettings() override;

    // A desktop's settings program for startup programs: its desktop entry, or else a program
    // looked for in PATH with its arguments.
    struct SettingsProgram {
        std::string desktop;  // as XDG_CURRENT_DESKTOP names it
        std::string desktopEntry;
        std::vector<std::string> command;
    };
    // The known programs, those of the desktops in `currentDesktops` (XDG_CURRENT_DESKTOP, a
    // colon-separated list) first.
    static std::vector<SettingsProgram> settingsPrograms(const std::string& currentDesktops);

    const std::string& path() const { return path_; }
    // The entry's text; `hidden` turns it off.
    std::string entry(bool hidden) const;

  private:
    std::optional<std::string> write(bool hidden);

    std::string folder_, appID_, displayName_, executable_, path_;
};

}  // namespace zuroru::adapters
