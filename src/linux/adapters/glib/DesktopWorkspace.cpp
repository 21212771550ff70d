#include "linux/adapters/glib/DesktopWorkspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "base/Log.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/process/ChildEnvironment.h"
#include "linux/adapters/x11/X11Windows.h"

namespace zuroru::adapters {
namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() && id.ends_with(suffix)) id.resize(id.size() - suffix.size());
    return id;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::RunningApp fromInfo(GDesktopAppInfo* info, int64_t pid) {
    platform::RunningApp app;
    app.pid = pid;
    if (const char* id = g_app_info_get_id(G_APP_INFO(info)))
        app.bundleID = withoutDesktopSuffix(id);
    else if (const char* file = g_desktop_app_info_get_filename(info))
        app.bundleID = withoutDesktopSuffix(baseName(file));
    if (const char* name = g_app_info_get_name(G_APP_INFO(info))) app.name = name;
    return app;
}

// The desktop file the launcher recorded for this very process.
std::optional<platform::RunningApp> fromLaunchEnvironment(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::string env = readAll("/proc/" + std::to_string(pid) + "/environ");
    std::string file, launchedPid;
    for (size_t start = 0; start < env.size();) {
        size_t end = env.find('\0', start);
        if (end == std::string::npos) end = env.size();
        std::string_view entry(env.data() + start, end - start);
        if (entry.starts_with("GIO_LAUNCHED_DESKTOP_FILE="))
            file = entry.substr(sizeof("GIO_LAUNCHED_DESKTOP_FILE=") - 1);
        else if (entry.starts_with("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = entry.substr(sizeof("GIO_LAUNCHED_DESKTOP_FILE_PID=") - 1);
        start = end + 1;
    }
    if (file.empty() || launchedPid != std::to_string(pid)) return std::nullopt;
    GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(file.c_str())};
    if (!info) return platform::RunningApp{"", withoutDesktopSuffix(baseName(file)), pid};
    return fromInfo(info.get(), pid);
}

std::optional<platform::RunningApp> byID(const std::string& id, int64_t pid) {
    if (id.empty()) return std::nullopt;
    GRef<GDesktopAppInfo> info{g_desktop_app_info_new((id + ".desktop").c_str())};
    if (!info) return std::nullopt;
    return fromInfo(info.get(), pid);
}

std::string executableName(const char* commandLine) {
    if (!commandLine) return "";
    gint argc = 0;
    gchar** words = nullptr;
    std::string name;
    // A line that does not parse names no program; why is not needed.
    const bool parsed = g_shell_parse_argv(commandLine, &argc, &words, nullptr);
    GStrv argv{words};
    if (parsed && argc > 0) {
        // "env VAR=x program ..." launches program.
        int i = 0;
        if (baseName(argv.get()[0]) == "env")
            for (i = 1;
                 i < argc && std::string_view(argv.get()[i]).find('=') != std::string_view::npos;
                 ++i) {
            }
        if (i < argc) name = baseName(argv.get()[i]);
    }
    return name;
}

}  // namespace

platform::RunningApp DesktopWorkspace::identify(const WindowFacts& facts) {
    if (auto app = fromLaunchEnvironment(facts.pid)) return *app;
    if (auto app = byID(facts.gtkApplicationID, facts.pid)) return *app;

    const std::string instance = lower(facts.wmInstance), klass = lower(facts.wmClass);
    std::string exe;
    if (facts.pid > 0) {
        // A process that is gone or not ours to read has no program name here.
        GChars link{
            g_file_read_link(("/proc/" + std::to_string(facts.pid) + "/exe").c_str(), nullptr)};
        if (link) exe = baseName(link.get());
    }
    GObjectList all{g_app_info_get_all()};
    GDesktopAppInfo *byWMClass = nullptr, *byIDMatch = nullptr, *byExec = nullptr;
    for (GList* l = all.get(); l; l = l->next) {
        if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
        auto* info = G_DESKTOP_APP_INFO(l->data);
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
        if (!byWMClass && wmClass && (lower(wmClass) == klass || lower(wmClass) == instance))
            byWMClass = info;
        const char* id = g_app_info_get_id(G_APP_INFO(info));
        std::string bare = id ? lower(withoutDesktopSuffix(id)) : "";
        if (!byIDMatch && !bare.empty() && (bare == klass || bare == instance)) byIDMatch = info;
        if (!byExec && !exe.empty()) {
            std::string tryExec;
            if (GChars t{g_desktop_app_info_get_string(info, "TryExec")})
                tryExec = baseName(t.get());
            if (executableName(g_app_info_get_commandline(G_APP_INFO(info))) == exe ||
                tryExec == exe)
                byExec = info;
        }
    }
    for (GDesktopAppInfo* found : {byWMClass, byIDMatch, byExec})
        if (found) return fromInfo(found, facts.pid);

    // No desktop file: the window class names the application.
    platform::RunningApp app;
    app.pid = facts.pid;
    app.name = !facts.wmClass.empty() ? facts.wmClass : exe;
    return app;
}

std::optional<platform::RunningApp> DesktopWorkspace::frontmostApplication() {
    if (front_) return front_();
    auto window = x11::activeWindow();
    if (!window) return std::nullopt;
    auto klass = x11::windowClass(*window);
    return identify(
        {x11::windowPid(*window), x11::gtkApplicationID(*window), klass.instance, klass.className});
}

bool DesktopWorkspace::openURL(const std::string& url) {
    return ChildEnvironment::openWithDefaultApp(url);
}

}  // namespace zuroru::adapters
