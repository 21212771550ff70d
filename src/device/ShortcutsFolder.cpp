#include "device/ShortcutsFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace zuroru {

namespace {

bool isRunnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ShortcutsFolder::path(const std::string& dataHome, const std::string& appID) {
    return dataHome + "/" + appID + "/Shortcuts";
}

bool ShortcutsFolder::isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::vector<std::string> ShortcutsFolder::list(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (isRunnable(folder + "/" + name)) names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ShortcutsFolder::find(const std::string& folder, const std::string& name,
                                                 std::string* why) {
    if (!isPlainName(name)) {
        if (why) *why = "not a Shortcut name: " + name;
        return std::nullopt;
    }
    std::string path = folder + "/" + name;
    if (name[0] == '.' || !isRunnable(path)) {
        if (why) *why = "no Shortcut named " + name;
        return std::nullopt;
    }
    return path;
}

}  // namespace zuroru
