/*
 * Changes this process's environment while remembering what the user had, then rebuilds the user's
 * version for child programs. setDefault() and remove() record a variable before touching it.
 * entries() and the launch contexts later apply those records over the current environment. The
 * map has no lock, so the changes must be finished before other threads start.
 */
#include "linux/adapters/process/ChildEnvironment.h"

#include <gdk/gdk.h>

#include <gio/gio.h>
#include <stdlib.h>

#include <map>
#include <optional>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"

extern char** environ;  // the process environment (POSIX)

namespace zuroru::adapters::ChildEnvironment {

namespace {

// The user's value of every variable changed for this process (none: it was not set). Written
// at start, before other threads run; read-only afterwards.
std::map<std::string, std::optional<std::string>>& userValues() {
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

void remember(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    // try_emplace keeps the first record, which is the user's. If setDefault() sets an unset
    // variable and remove() then drops it, the second call does not replace the stored "not set".
    userValues().try_emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace

void setDefault(const std::string& name, const std::string& value) {
    // A variable set to an empty string counts as set and is left alone.
    if (::getenv(name.c_str())) return;
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 0);
}

void remove(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

std::vector<std::string> entries() {
    const auto& changed = userValues();
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // The name ends at the first '=', so "A=b=c" is looked up as "A". Changed variables are
        // skipped here and added below with the user's value, or left out if the user had none.
        if (!changed.contains(text.substr(0, text.find('=')))) out.push_back(std::move(text));
    }
    for (const auto& [name, value] : changed)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

namespace {

GRef<GAppLaunchContext> withUserValues(GRef<GAppLaunchContext> context) {
    for (const auto& [name, value] : userValues()) {
        // The unset matters too: otherwise the launched program would inherit the value this
        // process gave itself.
        if (value)
            g_app_launch_context_setenv(context.get(), name.c_str(), value->c_str());
        else
            g_app_launch_context_unsetenv(context.get(), name.c_str());
    }
    return context;
}

}  // namespace

GRef<GAppLaunchContext> newLaunchContext() {
    return withUserValues(GRef<GAppLaunchContext>{g_app_launch_context_new()});
}

GRef<GAppLaunchContext> newActivatingLaunchContext() {
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display there is only the plain context.
    if (!display) return newLaunchContext();
    return withUserValues(
        GRef<GAppLaunchContext>{G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))});
}

bool openWithDefaultApp(const std::string& url) {
    GErrorHolder error;
    const bool ok =
        g_app_info_launch_default_for_uri(url.c_str(), newLaunchContext().get(), error.out());
    if (!ok) base::log("could not open a link: " + error.messageOr("no application for it"));
    return ok;
}

}  // namespace zuroru::adapters::ChildEnvironment
