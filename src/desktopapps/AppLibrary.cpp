#include "desktopapps/AppLibrary.h"

#include <algorithm>
#include <cctype>

#include "desktopapps/Fail.h"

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

json LibraryEntry::record() const {
    return {{"name", name},
            {"bundle_id", bundleID},
            {"app_path", appPath},
            {"version", version},
            {"running", running}};
}

bool AppLibrary::isAppName(std::string_view t) {
    if (t.empty() || t.size() > 200 || !std::isalnum(static_cast<unsigned char>(t[0])))
        return false;
    for (unsigned char c : t)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string AppLibrary::desktopFileID(const std::string& path) {
    return stem(baseName(path));
}

std::vector<LibraryEntry> AppLibrary::list() {
    std::vector<LibraryEntry> list;
    auto items = ctx_.s.catalog.listFolder(ctx_.settings.libraryDir);
    if (!items) return list;
    std::stable_sort(items->begin(), items->end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    auto add = [&](const std::string& path) {
        auto file = ctx_.s.catalog.read(path);
        std::string id = file ? stem(baseName(path)) : "";
        const bool running = !id.empty() && !ctx_.s.catalog.instances(id, path).empty();
        list.push_back({stem(baseName(path)), id, path, file ? file->version : "", running});
    };
    for (const auto& item : *items) {
        const std::string path = ctx_.settings.libraryDir + "/" + item.name;
        if (isDesktopFile(item.name)) {
            add(path);
            continue;
        }
        auto inner = ctx_.s.catalog.listFolder(path);
        if (!inner) continue;
        for (const auto& entry : *inner)
            if (isDesktopFile(entry.name)) add(path + "/" + entry.name);
    }
    return list;
}

// The desktop file that describes an app: the library's first, else the desktop's. Kept a few
// seconds, since every frame asks for the app's instances.
std::string AppLibrary::desktopFileFor(const std::string& bundle) {
    const auto now = ctx_.s.clock.now();
    auto cached = desktopFiles_.find(bundle);
    if (cached != desktopFiles_.end() && now - cached->second.second < kDesktopFileTime)
        return cached->second.first;
    std::string path;
    for (const auto& entry : list())
        if (entry.bundleID == bundle) {
            path = entry.appPath;
            break;
        }
    if (path.empty()) path = ctx_.s.catalog.locate(bundle).value_or("");
    // Only what was found is kept, and not past its time: any name a page sends comes here.
    std::erase_if(desktopFiles_,
                  [&](const auto& entry) { return now - entry.second.second >= kDesktopFileTime; });
    if (!path.empty()) desktopFiles_[bundle] = {path, now};
    return path;
}

void AppLibrary::knowDesktopFile(const std::string& bundle, const std::string& path) {
    desktopFiles_[bundle] = {path, ctx_.s.clock.now()};
}

std::vector<platform::AppInstance> AppLibrary::instances(const std::string& bundle) {
    if (bundle.empty()) return {};
    return ctx_.s.catalog.instances(bundle, desktopFileFor(bundle));
}

void AppLibrary::refuseOwnApp(const std::string& app) const {
    // Desktop-file ids differ only in case on a case-insensitive match of window classes.
    const std::string& own = ctx_.settings.ownAppID;
    if (!own.empty() && upper(app) == upper(own))
        throw Fail("app must not be this application itself", "bad_request");
}

// A page can save a file in the downloads folder without asking: a launch by path may only
// start what the user put into the library, wherever links or ".." would lead.
std::optional<std::string> AppLibrary::libraryFile(const std::string& path) {
    const std::string& dir = ctx_.settings.libraryDir;
    if (path.empty() || path.front() != '/' || !isDesktopFile(baseName(path)))
        throw Fail("path must be the absolute path of a .desktop file", "bad_request");
    if (hasParentStep(path)) throw Fail("path must not contain \"..\"", "bad_request");
    const auto library = ctx_.s.catalog.resolve(dir);
    const auto real = ctx_.s.catalog.resolve(path);
    // Nothing there: a launch by path of a missing library file is "not installed".
    if (!real && (inside(path, dir) || (library && inside(path, *library)))) return std::nullopt;
    if (!real || !library || !inside(*real, *library))
        throw Fail("path must be inside the app library (" + dir +
                       "), and not lead out of it through a link",
                   "bad_request");
    if (!isDesktopFile(baseName(*real)) || !ctx_.s.catalog.fileExists(*real))
        throw Fail("path must lead to a regular .desktop file", "bad_request");
    return real;
}

std::optional<std::string> AppLibrary::appURL(const std::string& bundle, const std::string& path) {
    if (!path.empty())
        if (auto file = libraryFile(path)) return file;
    if (bundle.empty()) return std::nullopt;
    for (const auto& entry : list())
        if (entry.bundleID == bundle) return entry.appPath;
    return ctx_.s.catalog.locate(bundle);
}

}  // namespace zuroru
