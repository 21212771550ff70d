#include "linux/adapters/files/XdgAutostart.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <sstream>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/files/AtomicFile.h"
#include "linux/adapters/process/ChildEnvironment.h"

namespace zuroru::adapters {

namespace {
// The Exec value: the path quoted as the desktop-entry rules ask.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        out += c;
    }
    return out + "\"";
}

// The first installed settings program, as an app to launch; null when none is.
GRef<GAppInfo> installedSettingsProgram() {
    const char* current = g_getenv("XDG_CURRENT_DESKTOP");
    for (const auto& p : XdgAutostart::settingsPrograms(current ? current : "")) {
        if (!p.desktopEntry.empty()) {
            if (GDesktopAppInfo* info = g_desktop_app_info_new(p.desktopEntry.c_str()))
                return GRef<GAppInfo>{G_APP_INFO(info)};
            continue;
        }
        GChars path{g_find_program_in_path(p.command[0].c_str())};
        if (!path) continue;
        std::string line;
        for (const auto& word : p.command) {
            GChars quotedWord{g_shell_quote(word == p.command[0] ? path.get() : word.c_str())};
            line += (line.empty() ? "" : " ") + quotedWord.str();
        }
        // A line that does not parse is the next candidate's turn: its error is not kept.
        if (GRef<GAppInfo> app{g_app_info_create_from_commandline(
                line.c_str(), p.command[0].c_str(), G_APP_INFO_CREATE_NONE, nullptr)})
            return app;
    }
    return {};
}

bool hasFileManager() {
    return bool(GRef<GAppInfo>{g_app_info_get_default_for_type("inode/directory", FALSE)});
}
}  // namespace

std::vector<XdgAutostart::SettingsProgram> XdgAutostart::settingsPrograms(
    const std::string& currentDesktops) {
    std::vector<SettingsProgram> programs = {
        {"GNOME", "gnome-session-properties.desktop", {}},
        {"XFCE", "xfce-session-settings.desktop", {}},
        {"KDE", "kcm_autostart.desktop", {}},
        {"KDE", "", {"systemsettings", "kcm_autostart"}},
        {"KDE", "", {"kcmshell6", "kcm_autostart"}},
        {"KDE", "", {"kcmshell5", "autostart"}},
        {"MATE", "mate-session-properties.desktop", {}},
        {"LXQt", "lxqt-config-session.desktop", {}},
        {"X-Cinnamon", "cinnamon-settings-startup.desktop", {}},
    };
    std::vector<std::string> current;
    std::stringstream list(currentDesktops);
    for (std::string name; std::getline(list, name, ':');) current.push_back(name);
    auto rank = [&current](const SettingsProgram& p) {
        return std::find(current.begin(), current.end(), p.desktop) - current.begin();
    };
    std::stable_sort(programs.begin(), programs.end(),
                     [&rank](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return programs;
}

XdgAutostart::XdgAutostart(std::string folder, std::string appID, std::string displayName,
                           std::string executable)
    : folder_(std::move(folder)),
      appID_(std::move(appID)),
      displayName_(std::move(displayName)),
      executable_(std::move(executable)),
      path_(folder_ + "/" + appID_ + ".desktop") {}

std::string XdgAutostart::defaultFolder() {
    return std::string(g_get_user_config_dir()) + "/autostart";
}

std::string XdgAutostart::entry(bool hidden) const {
    std::string text = "[Desktop Entry]\nType=Application\nName=" + displayName_ +
                       "\nExec=" + quoted(executable_) + "\nTerminal=false\n";
    text += std::string("Hidden=") + (hidden ? "true" : "false") + "\n";
    text += std::string("X-GNOME-Autostart-enabled=") + (hidden ? "false" : "true") + "\n";
    return text;
}

platform::LoginItems::Status XdgAutostart::status() const {
    // An entry that is missing or does not parse is no registration; why is not needed.
    GKeyFileRef file{g_key_file_new()};
    if (!g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr))
        return Status::notRegistered;
    GErrorHolder absent;  // no Hidden key reads as false: enabled
    const gboolean hidden =
        g_key_file_get_boolean(file.get(), "Desktop Entry", "Hidden", absent.out());
    return hidden ? Status::notRegistered : Status::enabled;
}

std::optional<std::string> XdgAutostart::write(bool hidden) {
    std::string error;
    if (writeFileAtomically(path_, entry(hidden), &error, 0644, 0755)) return std::nullopt;
    return "Could not write " + path_ + ": " + error;
}

std::optional<std::string> XdgAutostart::registerApp() {
    return write(false);
}

std::optional<std::string> XdgAutostart::unregisterApp() {
    if (status() == Status::notRegistered) return std::nullopt;
    return write(true);
}

bool XdgAutostart::canOpenSettings() const {
    return installedSettingsProgram() || hasFileManager();
}

void XdgAutostart::openSettings() {
    if (auto program = installedSettingsProgram()) {
        GErrorHolder error;
        const bool launched = g_app_info_launch(
            program.get(), nullptr, ChildEnvironment::newLaunchContext().get(), error.out());
        if (launched) return;
        base::log("could not open the startup settings: " + error.messageOr("unknown error"));
    }
    // The folder may not exist before the first registration.
    g_mkdir_with_parents(folder_.c_str(), 0755);
    // An absolute path always makes a URI.
    if (GChars uri{g_filename_to_uri(folder_.c_str(), nullptr, nullptr)})
        ChildEnvironment::openWithDefaultApp(uri.get());
}

}  // namespace zuroru::adapters
