// The app library (desktop files in the library folder, one folder level deep), the running
// instances of an app, launching, bringing forward and quitting.
#include <algorithm>
#include <cctype>

#include "core/PlatformWords.h"
#include "macapps/MacAppHost.h"

namespace zuroru {

using nlohmann::json;

namespace {

constexpr const char* kSuffix = ".desktop";
constexpr auto kDesktopFileTime = std::chrono::seconds(2);

bool isDesktopFile(const std::string& name) {
    return name.size() > 8 && name.ends_with(kSuffix);
}

std::string stem(const std::string& name) {
    return isDesktopFile(name) ? name.substr(0, name.size() - 8) : name;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `path` lies below the folder `dir` (both absolute, without a trailing "/").
bool inside(const std::string& path, const std::string& dir) {
    return !dir.empty() && path.size() > dir.size() + 1 && path.starts_with(dir) &&
           path[dir.size()] == '/';
}

bool hasParentStep(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string MacAppHost::desktopFileID(const std::string& path) {
    return stem(baseName(path));
}

json MacAppHost::library() {
    json list = json::array();
    auto items = s_.catalog.listFolder(settings_.libraryDir);
    if (!items) return list;
    std::stable_sort(items->begin(), items->end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    auto add = [&](const std::string& path) {
        auto file = s_.catalog.read(path);
        std::string id = file ? stem(baseName(path)) : "";
        list.push_back({{"name", stem(baseName(path))},
                        {"bundle_id", id},
                        {"app_path", path},
                        {"version", file ? file->version : ""},
                        {"running", !id.empty() && !s_.catalog.instances(id, path).empty()}});
    };
    for (const auto& item : *items) {
        const std::string path = settings_.libraryDir + "/" + item.name;
        if (isDesktopFile(item.name)) {
            add(path);
            continue;
        }
        auto inner = s_.catalog.listFolder(path);
        if (!inner) continue;
        for (const auto& entry : *inner)
            if (isDesktopFile(entry.name)) add(path + "/" + entry.name);
    }
    return list;
}

// The desktop file that describes an app: the library's first, else the desktop's. Kept a few
// seconds, since every frame asks for the app's instances.
std::string MacAppHost::desktopFileFor(const std::string& bundle) {
    const auto now = s_.clock.now();
    auto cached = desktopFiles_.find(bundle);
    if (cached != desktopFiles_.end() && now - cached->second.second < kDesktopFileTime)
        return cached->second.first;
    std::string path;
    for (const auto& entry : library())
        if (entry["bundle_id"] == bundle) {
            path = entry["app_path"];
            break;
        }
    if (path.empty()) path = s_.catalog.locate(bundle).value_or("");
    // Only what was found is kept, and not past its time: any name a page sends comes here.
    std::erase_if(desktopFiles_,
                  [&](const auto& entry) { return now - entry.second.second >= kDesktopFileTime; });
    if (!path.empty()) desktopFiles_[bundle] = {path, now};
    return path;
}

std::vector<platform::AppInstance> MacAppHost::apps(const std::string& bundle) {
    if (bundle.empty()) return {};
    return s_.catalog.instances(bundle, desktopFileFor(bundle));
}

void MacAppHost::refuseOwnApp(const std::string& app) const {
    // Desktop-file ids differ only in case on a case-insensitive match of window classes.
    if (!settings_.ownAppID.empty() && upper(app) == upper(settings_.ownAppID))
        throw Fail("app must not be this application itself", "bad_request");
}

// A page can save a file in the downloads folder without asking: a launch by path may only
// start what the user put into the library, wherever links or ".." would lead.
std::optional<std::string> MacAppHost::libraryFile(const std::string& path) {
    if (path.empty() || path.front() != '/' || !isDesktopFile(baseName(path)))
        throw Fail("path must be the absolute path of a .desktop file", "bad_request");
    if (hasParentStep(path)) throw Fail("path must not contain \"..\"", "bad_request");
    const auto library = s_.catalog.resolve(settings_.libraryDir);
    const auto real = s_.catalog.resolve(path);
    // Nothing there: a launch by path of a missing library file is "not installed".
    if (!real && (inside(path, settings_.libraryDir) || (library && inside(path, *library))))
        return std::nullopt;
    if (!real || !library || !inside(*real, *library))
        throw Fail("path must be inside the app library (" + settings_.libraryDir +
                       "), and not lead out of it through a link",
                   "bad_request");
    if (!isDesktopFile(baseName(*real)) || !s_.catalog.fileExists(*real))
        throw Fail("path must lead to a regular .desktop file", "bad_request");
    return real;
}

std::optional<std::string> MacAppHost::appURL(const std::string& bundle, const std::string& path) {
    if (!path.empty())
        if (auto file = libraryFile(path)) return file;
    if (bundle.empty()) return std::nullopt;
    for (const auto& entry : library())
        if (entry["bundle_id"] == bundle && entry["app_path"].is_string())
            return entry["app_path"].get<std::string>();
    return s_.catalog.locate(bundle);
}

json MacAppHost::launch(const std::string& bundle, const std::string& path, bool activate,
                        double wait) {
    refuseOwnApp(bundle);
    auto url = appURL(bundle, path);
    if (!url) throw Fail(platformWords().appNotInstalled, "not_installed");
    const std::string id = s_.catalog.read(*url) ? stem(baseName(*url)) : bundle;
    refuseOwnApp(id);
    desktopFiles_[id] = {*url, s_.clock.now()};
    const auto instances = s_.catalog.instances(id, *url);
    const bool wasRunning = !instances.empty();
    // A running app with a window (minimised ones count) is brought forward, not started a
    // second time. Asked forward without any window, it is opened again: a single-instance app
    // (a GApplication) then opens a window in its running instance.
    const bool windowless = std::all_of(instances.begin(), instances.end(), [&](const auto& app) {
        return s_.catalog.windowsOf(app.pid).empty();
    });
    const bool needOpen = !wasRunning || (activate && windowless);
    if (needOpen) {
        std::string error = s_.catalog.launch(*url);
        if (!error.empty()) throw Fail("could not open it: " + error, "error");
    }
    const auto deadline =
        s_.clock.now() + (needOpen ? base::seconds(wait) : base::Clock::Duration{});
    std::vector<Window> ws;
    while (true) {
        ws = windows(id);
        if (!ws.empty() || s_.clock.now() >= deadline || stop_.stop_requested()) break;
        sleep(std::chrono::milliseconds(150));
    }
    if (activate && !ws.empty())
        s_.windows.activate(ws.front().id);
    else if (!activate)
        s_.mainQueue.post([activateSelf = s_.activateSelf] {
            if (activateSelf) activateSelf();
        });
    json list = json::array();
    for (const auto& w : ws) list.push_back(w.record());
    return {{"bundle", id}, {"path", *url}, {"was_running", wasRunning}, {"windows", list}};
}

json MacAppHost::bringToFront(const std::string& bundle) {
    if (!isAppName(bundle)) throw Fail("app must be a bundle id", "bad_request");
    refuseOwnApp(bundle);
    if (apps(bundle).empty()) launch(bundle, "", true, 8);
    auto instances = apps(bundle);
    if (instances.empty()) throw Fail("the app is not running", "not_running");
    // Every window of the first instance comes forward, its frontmost last.
    auto ids = s_.catalog.windowsOf(instances.front().pid);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) s_.windows.activate(*it);
    return {{"bundle", bundle}, {"front", true}};
}

json MacAppHost::quit(const std::string& bundle, bool force) {
    auto instances = apps(bundle);
    if (instances.empty()) return {{"bundle", bundle}, {"quit", true}, {"was_running", false}};
    for (const auto& app : instances) {
        if (force) {
            s_.catalog.terminate(app.pid);
            continue;
        }
        auto ids = s_.catalog.windowsOf(app.pid);
        for (uint64_t id : ids) s_.windows.close(id);
        // Nothing to close: an app that offers a quit action of its own is asked through it.
        if (ids.empty()) s_.catalog.askToQuit(bundle, app.pid);
    }
    const auto asked = s_.clock.now();
    while (!apps(bundle).empty() && s_.clock.now() - asked < std::chrono::seconds(5) &&
           !stop_.stop_requested())
        sleep(std::chrono::milliseconds(100));
    const size_t left = apps(bundle).size();
    return {{"bundle", bundle},
            {"quit", left == 0},
            {"was_running", true},
            {"message", left == 0 ? "" : "it is still open (it may be asking to save a document)"}};
}

void MacAppHost::returnToVesk() {
    s_.mainQueue.post([activateSelf = s_.activateSelf] {
        if (activateSelf) activateSelf();
    });
    sleep(std::chrono::milliseconds(120));
}

}  // namespace zuroru
