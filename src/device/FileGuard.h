#pragma once
// The guard of "read_file": which paths may not be read because they hold secrets (key rings,
// SSH and cloud-tool credentials, browser and mail stores, password managers, the system's user
// database) or because their name or extension marks them as keys or secrets.
//
// The decision is a pure function of a path and a deny list, so it can be tested with any list
// and fuzzed; only building the list for a real home folder looks at the file system, through a
// small view of it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuroru {

// A denied place: the absolute path matched against, and the entry as the refusal names it.
struct DeniedPlace {
    std::string path;
    std::string spelled;
    bool operator==(const DeniedPlace&) const = default;
};

// The file system's answer for where a path really is (its links resolved).
using PathResolver = std::function<std::string(const std::string&)>;

struct DenyList {
    std::vector<DeniedPlace> places;
    std::vector<std::string> names;       // file names that look like secrets
    std::vector<std::string> extensions;  // extensions of key files
    // Asked at every check where each place really is now: a secret folder may be linked
    // into place while the application runs. Absent: the places as spelled only.
    PathResolver resolve;
};

class FileGuard {
  public:
    // File names that look like secrets, and extensions of key files.
    static const std::vector<std::string>& deniedNames();
    static const std::vector<std::string>& deniedExtensions();

    // The denied places as spelled for a home folder and this application's configuration and
    // data folders, in order: the home entries, the absolute entries, then the Linux ones.
    static std::vector<std::string> spelledPlaces(const std::string& home,
                                                  const std::string& appConfigDir,
                                                  const std::string& appDataDir);
    using Resolver = PathResolver;
    // Each place as spelled and, when `resolve` finds it somewhere else at the time of a check
    // (a home folder or a dotfile reached through a link), there too; both name the entry as
    // spelled.
    static DenyList denyList(const std::string& home, const std::string& appConfigDir,
                             const std::string& appDataDir, const Resolver& resolve = {});

    // Why `path` may not be read, or absent when it may. Case-insensitive; places match at
    // component boundaries; the places come first, then the name, then the extension.
    static std::optional<std::string> refusal(const std::string& path, const DenyList& list);
};

}  // namespace zuroru
