#include "web/Downloads.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "web/WebPolicy.h"

namespace zuroru {

namespace Downloads {

namespace {

bool isFolder(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// Both name one folder (links and spellings such as a trailing "/" resolved).
bool sameFolder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::string folder() {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folderFor(configured ? std::optional<std::string>(configured) : std::nullopt,
                     g_get_home_dir(), g_get_tmp_dir());
}

std::string folderFor(const std::optional<std::string>& configured, const std::string& home,
                      const std::string& temporary) {
    const std::string customary = home + "/Downloads";
    if (configured && isFolder(*configured)) {
        if (!sameFolder(*configured, home)) return *configured;
        // A desktop without a download folder names home: downloads there would land among
        // the user's dotfiles and documents.
        if (::mkdir(customary.c_str(), 0700) == 0 || isFolder(customary)) return customary;
        return temporary;
    }
    // Without a configured folder, the customary one when it exists.
    if (isFolder(customary)) return customary;
    return temporary;
}

std::optional<std::string> reserve(const std::string& folder, const std::string& suggested) {
    const std::string name = WebPolicy::downloadBaseName(suggested);
    for (int n = 1; n < 10000; ++n) {
        std::string path = folder + "/" + WebPolicy::downloadCandidate(name, n);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace Downloads

}  // namespace zuroru
