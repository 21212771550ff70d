#include "linux/adapters/XdgAutostart.h"

#include <glib.h>

#include "linux/adapters/AtomicFile.h"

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
}  // namespace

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

}  // namespace zuroru::adapters
