#include "linux/adapters/glib/DesktopAppCatalog.h"

#include <dirent.h>
#include <gio/gdesktopappinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/dbus/GApplicationQuit.h"
#include "linux/adapters/glib/DesktopWorkspace.h"
#include "linux/adapters/process/ChildEnvironment.h"

namespace zuroru::adapters {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& name) {
    return name.ends_with(".desktop") ? name.substr(0, name.size() - 8) : name;
}

// A live process that is not a zombie.
bool alive(int64_t pid) {
    if (pid <= 0 || kill(pid_t(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::string programName(GDesktopAppInfo* info) {
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
    if (!commandLine) return "";
    gint argc = 0;
    gchar** words = nullptr;
    // A line that does not parse names no program; why is not needed.
    const bool parsed = g_shell_parse_argv(commandLine, &argc, &words, nullptr);
    GStrv argv{words};
    return parsed && argc > 0 ? baseName(argv.get()[0]) : "";
}

}  // namespace

std::optional<std::vector<platform::AppCatalog::Entry>> DesktopAppCatalog::listFolder(
    const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<Entry> entries;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        bool folder = stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, folder});
    }
    closedir(dir);
    return entries;
}

bool DesktopAppCatalog::fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> DesktopAppCatalog::resolve(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

std::optional<platform::DesktopFile> DesktopAppCatalog::read(const std::string& path) {
    GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(path.c_str())};
    if (!info) return std::nullopt;
    platform::DesktopFile file;
    file.id = stem(baseName(path));
    if (const char* name = g_app_info_get_name(G_APP_INFO(info.get()))) file.name = name;
    if (GChars v{g_desktop_app_info_get_string(info.get(), "X-Vesk-Version")})
        file.version = v.get();
    return file;
}

std::optional<std::string> DesktopAppCatalog::locate(const std::string& id) {
    if (id.empty()) return std::nullopt;
    GRef<GDesktopAppInfo> info{g_desktop_app_info_new((id + ".desktop").c_str())};
    if (!info) return std::nullopt;
    if (const char* file = g_desktop_app_info_get_filename(info.get())) return file;
    return std::nullopt;
}

bool DesktopAppCatalog::belongs(uint64_t window, int64_t pid, const std::string& id,
                                const std::string& desktopFile) {
    Identity* known = identities_.find(window, pid);
    DesktopWorkspace::WindowFacts facts;
    bool haveFacts = false;
    if (!known) {
        facts = windows_.facts(window);
        haveFacts = true;
        auto app = DesktopWorkspace::identify(facts);
        known = &identities_.put(window, pid, {app.bundleID, {}});
    }
    if (known->id == id) return true;
    if (desktopFile.empty()) return false;
    // A desktop file outside the desktop's folders (the app library): its window class or
    // its program.
    if (auto m = known->matches.find(desktopFile); m != known->matches.end()) return m->second;
    if (!haveFacts) facts = windows_.facts(window);
    bool match = false;
    if (GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(desktopFile.c_str())}) {
        const std::string klass = lower(facts.wmClass), instance = lower(facts.wmInstance);
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(info.get());
        if (wmClass) {
            match = lower(wmClass) == klass || lower(wmClass) == instance;
        } else {
            std::string program = lower(programName(info.get()));
            match = lower(id) == klass || lower(id) == instance ||
                    (!program.empty() && (program == klass || program == instance));
            if (!match && facts.pid > 0 && !program.empty()) {
                // A process that is gone or not ours to read is no match.
                GChars exe{g_file_read_link(("/proc/" + std::to_string(facts.pid) + "/exe").c_str(),
                                            nullptr)};
                if (exe) match = lower(baseName(exe.get())) == program;
            }
        }
    }
    known->matches[desktopFile] = match;
    return match;
}

std::vector<platform::WindowInfo> DesktopAppCatalog::othersWindows() {
    auto all = windows_.list();
    if (!all) return {};
    // Windows that left the list are forgotten; each process is looked up once.
    std::set<uint64_t> listed;
    for (const auto& w : *all) listed.insert(w.id);
    identities_.keepOnly([&](uint64_t window) { return listed.contains(window); });
    std::map<int64_t, bool> own;
    std::vector<platform::WindowInfo> out;
    for (auto& w : *all) {
        auto known = own.find(w.pid);
        if (known == own.end()) known = own.emplace(w.pid, w.pid > 0 && ownProcess_(w.pid)).first;
        if (!known->second) out.push_back(std::move(w));
    }
    return out;
}

std::vector<platform::AppInstance> DesktopAppCatalog::instances(const std::string& id,
                                                                const std::string& desktopFile) {
    std::lock_guard lock(mutex_);
    if (!desktopFile.empty()) {
        if (knownFiles_.size() >= kKnownFiles && !knownFiles_.contains(id)) knownFiles_.clear();
        knownFiles_[id] = desktopFile;
    }
    std::vector<platform::AppInstance> out;
    std::map<int64_t, size_t> index;
    std::map<int64_t, bool> allMinimised;
    for (const auto& w : othersWindows()) {
        if (w.pid <= 0 || !belongs(w.id, w.pid, id, desktopFile)) continue;
        if (!index.contains(w.pid)) {
            index[w.pid] = out.size();
            out.push_back({w.pid, true});
        }
        out[index[w.pid]].hidden = out[index[w.pid]].hidden && w.minimised;
    }
    // Started here and still running, with or without a window.
    auto& started = launched_[id];
    for (auto it = started.begin(); it != started.end();) {
        if (!alive(*it) || ownProcess_(*it)) {
            waitpid(pid_t(*it), nullptr, WNOHANG);
            it = started.erase(it);
            continue;
        }
        if (!index.contains(*it)) out.push_back({*it, false});
        ++it;
    }
    return out;
}

std::string DesktopAppCatalog::launch(const std::string& desktopFile) {
    GRef<GDesktopAppInfo> info{g_desktop_app_info_new_from_filename(desktopFile.c_str())};
    if (!info) return "it is not an application's desktop file";
    std::set<int64_t> pids;  // filled during the launch by the context's handler
    GRef<GAppLaunchContext> context = ChildEnvironment::newLaunchContext();
    auto onLaunched = +[](GAppLaunchContext*, GAppInfo*, GVariant* data, gpointer out) {
        gint32 pid = 0;
        if (g_variant_lookup(data, "pid", "i", &pid) && pid > 0)
            static_cast<std::set<int64_t>*>(out)->insert(pid);
    };
    g_signal_connect(context.get(), "launched", G_CALLBACK(onLaunched), &pids);
    GErrorHolder error;
    const bool ok = g_app_info_launch(G_APP_INFO(info.get()), nullptr, context.get(), error.out());
    if (!ok) return error.messageOr("unknown error");
    std::lock_guard lock(mutex_);
    launched_[stem(baseName(desktopFile))].insert(pids.begin(), pids.end());
    return "";
}

void DesktopAppCatalog::terminate(int64_t pid) {
    if (pid > 0 && !ownProcess_(pid)) kill(pid_t(pid), SIGTERM);
}

bool DesktopAppCatalog::askToQuit(const std::string& id, int64_t pid) {
    return !ownProcess_(pid) && activateQuitAction(id, pid);
}

std::string DesktopAppCatalog::desktopFileOf(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        if (auto known = knownFiles_.find(id); known != knownFiles_.end()) return known->second;
    }
    return locate(id).value_or("");
}

std::vector<uint64_t> DesktopAppCatalog::windowsOf(int64_t pid) {
    if (pid <= 0 || ownProcess_(pid)) return {};
    return windows_.windowsOf(pid);
}

}  // namespace zuroru::adapters
