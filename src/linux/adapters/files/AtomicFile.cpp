/*
 * Replaces files whole, clears up after interrupted writers and renames damaged files out of the
 * way. writeFileAtomically fills and flushes a temporary file beside the target, and only then
 * renames it over the target and syncs the folder. It locks its temporary file, and
 * removeAbandonedTemporaries tries the same lock to tell leftovers from files in use. moveAside
 * works on its own and picks the first free name.
 */
#include "linux/adapters/files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/UniqueFd.h"

namespace zuroru::adapters {
namespace {

std::string dirName(const std::string& path) {
    return GChars{g_path_get_dirname(path.c_str())}.str();
}

// Always returns false, so a caller can report and return in one statement. The error code is a
// parameter because later calls may overwrite errno.
bool fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}

// write may take only part of the data: if it accepts 4 of 10 bytes, the loop goes on with the
// other 6. On false, errno still holds the cause.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

constexpr const char* temporaryInfix = ".tmp-";

// Makes the rename itself durable; failure here loses nothing, so it is not reported.
void syncFolder(const std::string& folder) {
    UniqueFd fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fd) ::fsync(fd.get());
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view contents, std::string* error,
                         mode_t fileMode, mode_t folderMode) {
    const std::string folder = dirName(path);
    if (g_mkdir_with_parents(folder.c_str(), int(folderMode)) != 0)
        return fail(error, "cannot create " + folder, errno);

    // Placed beside the target because rename cannot cross file systems. mkostemp overwrites the
    // six X characters in place, so temp then holds the real name.
    std::string temp = path + temporaryInfix + "XXXXXX";
    UniqueFd fd{::mkostemp(temp.data(), O_CLOEXEC)};
    if (!fd) return fail(error, "cannot create a temporary file in " + folder, errno);
    // Held until the rename: a temporary file nobody holds was left by a killed writer.
    ::flock(fd.get(), LOCK_EX);

    int err = 0;
    std::string step;
    // The chain stops at the first failing step and saves errno at once. The flush must come
    // before the rename, or a crash could leave the new name on incomplete data.
    if (::fchmod(fd.get(), fileMode) != 0)
        err = errno, step = "cannot set the mode of " + temp;
    else if (!writeAll(fd.get(), contents))
        err = errno, step = "cannot write " + temp;
    else if (::fsync(fd.get()) != 0)
        err = errno, step = "cannot flush " + temp;
    // Runs after a failed step too, but the first error is the one kept. A close error also stops
    // the rename, as it can report a write that failed late.
    if (fd.close() != 0 && !err) err = errno, step = "cannot close " + temp;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno, step = "cannot replace " + path;
    if (err) {
        ::unlink(temp.c_str());
        return fail(error, step, err);
    }
    syncFolder(folder);
    return true;
}

int removeAbandonedTemporaries(const std::string& path) {
    const std::string folder = dirName(path);
    // For preferences.json the prefix is "preferences.json.tmp-", 21 characters, so only names of
    // 27 characters are considered.
    const std::string prefix = GChars{g_path_get_basename(path.c_str())}.str() + temporaryInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Exactly the names mkostemp makes: the prefix and six characters.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string temp = folder + "/" + name;
        // Does not follow symbolic links, so a link with a matching name is skipped.
        UniqueFd fd{::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
        if (!fd) continue;
        // With LOCK_NB a file that a writer has locked fails at once instead of blocking, and is
        // left in place. The lock ends when fd closes at the end of the iteration.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlink(temp.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::optional<std::string> moveAside(const std::string& path, const std::string& suffix,
                                     std::string* error) {
    // Tries up to 999 names: with suffix ".old" the first is path.old, then path.old-2, up to
    // path.old-999. After that it gives up with EEXIST.
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + suffix + (n == 1 ? "" : "-" + std::to_string(n));
        // The kernel checks and renames in one step, so a target created by another process in the
        // meantime is not replaced.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // The file system cannot refuse to replace: check first (a narrow race at worst).
            if (g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        fail(error, "cannot move " + path + " aside", errno);
        return std::nullopt;
    }
    fail(error, "cannot move " + path + " aside", EEXIST);
    return std::nullopt;
}

}  // namespace zuroru::adapters
