#include "linux/adapters/files/XdgAutostart.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <sstream>

#include "base/Log.h"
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
GAppInfo* installedSettingsProgram() {
    const char* current = g_getenv("XDG_CURRENT_DESKTOP");
    for (const auto& p : XdgAutostart::settingsPrograms(current ? current : "")) {
        if (!p.desktopEntry.empty()) {
            if (GDesktopAppInfo* info = g_desktop_app_info_new(p.desktopEntry.c_str()))
                return G_APP_INFO(info);
            continue;
        }
        gchar* path = g_find_program_in_path(p.command[0].c_str());
        if (!path) continue;
        std::string line;
        for (const auto& word : p.command) {
            gchar* quotedWord = g_shell_quote(word == p.command[0] ? path : word.c_str());
            line += (line.empty() ? "" : " ") + std::string(quotedWord);
            g_free(quotedWord);
        }
        g_free(path);
        if (GAppInfo* app = g_app_info_create_from_commandline(line.c_str(), p.command[0].c_str(),
                                                               G_APP_INFO_CREATE_NONE, nullptr))
            return app;
    }
    return nullptr;
}

bool hasFileManager() {
    GAppInfo* app = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (app) g_object_unref(app);
    return app != nullptr;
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
    GKeyFile* file = g_key_file_new();
    Status status = Status::notRegistered;
    if (g_key_file_load_from_file(file, path_.c_str(), G_KEY_FILE_NONE, nullptr)) {
        GError* error = nullptr;
        gboolean hidden = g_key_file_get_boolean(file, "Desktop Entry", "Hidden", &error);
        if (error) g_error_free(error);
        if (!hidden) status = Status::enabled;
    }
    g_key_file_free(file);
    return status;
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
    GAppInfo* program = installedSettingsProgram();
    if (program) g_object_unref(program);
    return program || hasFileManager();
}

void XdgAutostart::openSettings() {
    if (GAppInfo* program = installedSettingsProgram()) {
        GAppLaunchContext* context = ChildEnvironment::newLaunchContext();
        GError* error = nullptr;
        bool launched = g_app_info_launch(program, nullptr, context, &error);
        g_object_unref(context);
        if (!launched)
            base::log(std::string("ZuroRU: could not open the startup settings: ") +
                      (error ? error->message : "unknown error"));
        g_clear_error(&error);
        g_object_unref(program);
        if (launched) return;
    }
    // The folder may not exist before the first registration.
    g_mkdir_with_parents(folder_.c_str(), 0755);
    gchar* uri = g_filename_to_uri(folder_.c_str(), nullptr, nullptr);
    if (uri) ChildEnvironment::openWithDefaultApp(uri);
    g_free(uri);
}

}  // namespace zuroru::adapters
