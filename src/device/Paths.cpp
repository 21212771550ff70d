#include "device/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <vector>

namespace zuroru::device {
namespace {

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string homeOf(const std::string& user) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return "";
    return found->pw_dir;
}

std::string readLink(const std::string& path) {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return "";
        if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    size_t slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home = user.empty() ? g_get_home_dir() : homeOf(user);
    if (home.empty()) return path;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (slash == std::string::npos) return home;
    return (home == "/" ? "" : home) + path.substr(slash);
}

std::string resolvePath(const std::string& absolutePath) {
    // Components still to walk, last one first.
    auto parts = components(absolutePath);
    std::vector<std::string> pending(parts.rbegin(), parts.rend());
    std::vector<std::string> done;  // resolved components below the root
    int links = 0;
    auto joined = [&done] {
        std::string s;
        for (const auto& c : done) s += "/" + c;
        return s.empty() ? std::string("/") : s;
    };
    bool resolving = true;  // false after a link loop
    while (!pending.empty()) {
        std::string c = std::move(pending.back());
        pending.pop_back();
        if (c == ".") continue;
        if (c == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(c);
        if (!resolving) continue;
        std::string candidate = joined();
        struct stat st {};
        // A missing component stays as written; ".." may climb back to existing folders.
        if (lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (++links > 40) {
            resolving = false;
            continue;
        }
        std::string target = readLink(candidate);
        done.pop_back();
        if (!target.empty() && target[0] == '/') done.clear();
        auto targetParts = components(target);
        for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it) pending.push_back(*it);
    }
    return joined();
}

std::string lastComponent(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? "" : "/";
    size_t start = path.rfind('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace zuroru::device
