#include "web/Downloads.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "web/WebPolicy.h"

namespace zuroru {

namespace Downloads {

std::string folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
    // Without a configured user folder, the customary one when it exists.
    std::string customary = std::string(g_get_home_dir()) + "/Downloads";
    if (g_file_test(customary.c_str(), G_FILE_TEST_IS_DIR)) return customary;
    return g_get_tmp_dir();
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
