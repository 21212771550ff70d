#include "device/FileReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/Url.h"
#include "base/Utf8.h"
#include "device/DeviceText.h"
#include "device/Paths.h"

namespace zuroru {

namespace {

std::string describeErrno(const std::string& path, int error) {
    return path + ": " + g_strerror(error);
}

// The MIME type of the system's type database for a file extension.
std::string mimeForExtension(const std::string& extension) {
    const std::string fallback = "application/octet-stream";
    if (extension.empty()) return fallback;
    gboolean uncertain = FALSE;
    std::string name = "file." + extension;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string result = mime ? mime : fallback;
    g_free(mime);
    g_free(type);
    return result;
}

std::string extensionOf(const std::string& path) {
    auto name = device::lastComponent(path);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? "" : base::asciiLower(name.substr(dot + 1));
}

std::string displayable(const std::string& text) {
    return device::validText(text);
}

// The path the kernel actually opened, so a swap of a component for a link after the path was
// checked cannot slip past the guard. Empty when the system cannot tell.
std::string openedPath(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size()) return "";
    return std::string(buffer.data(), size_t(n));
}

size_t readSize(const nlohmann::json& args) {
    auto it = args.find("max_bytes");
    if (it == args.end() || !it->is_number_integer()) return FileReader::maxReadBytes;
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        return size_t(std::clamp<uint64_t>(v, 1, FileReader::maxReadBytes));
    }
    auto v = it->get<int64_t>();
    return size_t(std::clamp<int64_t>(v, 1, int64_t(FileReader::maxReadBytes)));
}

}  // namespace

DenyList FileReader::userDenyList(const std::string& appID) {
    return FileGuard::denyList(g_get_home_dir(), std::string(g_get_user_config_dir()) + "/" + appID,
                               std::string(g_get_user_data_dir()) + "/" + appID,
                               device::resolvePath);
}

std::optional<std::string> FileReader::refusalOfOpened(int fd) const {
    auto real = openedPath(fd);
    // Fails closed: a file the guard cannot name is not read.
    if (real.empty() || real[0] != '/') return "refused: the opened file could not be checked";
    return refusal(real);
}

Outcome FileReader::listFolder(const std::string& resolved) const {
    int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Outcome::failure(describeErrno(resolved, errno));
    if (auto refused = refusalOfOpened(fd)) {
        close(fd);
        return Outcome::failure(*refused);
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int e = errno;
        close(fd);
        return Outcome::failure(describeErrno(resolved, e));
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
        errno = 0;
    }
    int listError = errno;
    closedir(dir);
    if (listError != 0) return Outcome::failure(describeErrno(resolved, listError));

    std::sort(names.begin(), names.end());
    std::string output =
        "directory " + displayable(resolved) + " (" + std::to_string(names.size()) + " entries)\n";
    size_t shown = std::min(names.size(), maxListedNames);
    for (size_t i = 0; i < shown; ++i) {
        if (i) output += "\n";
        output += displayable(names[i]);
    }
    return Outcome::success(std::move(output));
}

int FileReader::readUpTo(int fd, size_t limit, size_t reportedSize, std::string& bytes) {
    constexpr size_t unknownSizeStep = 64 * 1024;  // pseudo files report 0
    // One byte more than reported shows a file that grew since.
    bytes.resize(reportedSize >= limit ? limit
                 : reportedSize > 0    ? reportedSize + 1
                                       : std::min(limit, unknownSizeStep));
    size_t got = 0;
    while (got < limit) {
        if (got == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return errno;
        break;
    }
    bytes.resize(got);
    return 0;
}

Outcome FileReader::readRegularFile(const std::string& resolved, size_t limit) const {
    // Non-blocking and without following a link swapped in meanwhile.
    int fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Outcome::failure(describeErrno(resolved, errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (auto refused = refusalOfOpened(fd)) return Outcome::failure(*refused);

    struct stat st {};
    bool haveSize = fstat(fd, &st) == 0;
    if (haveSize && !S_ISREG(st.st_mode))
        return Outcome::failure("not a regular file: " + displayable(resolved));

    std::string bytes;
    if (int error = readUpTo(fd, limit, haveSize ? size_t(st.st_size) : 0, bytes))
        return Outcome::failure(describeErrno(resolved, error));
    const size_t got = bytes.size();
    // Files of the kernel's pseudo file systems report no size.
    size_t total = haveSize ? std::max(size_t(st.st_size), got) : got;
    bool truncated = got < total;

    // A read that filled the limit may have cut the file, even when it reports no size.
    if (auto text = device::decodeText(bytes, truncated || got == limit)) {
        std::string output = std::move(*text);
        if (truncated)
            output += "\n[truncated: first " + std::to_string(got) + " of " +
                      std::to_string(total) + " bytes]";
        return Outcome::success(std::move(output));
    }
    std::string output =
        "binary file " + displayable(resolved) + ", " + std::to_string(total) + " bytes";
    if (truncated) output += ", first " + std::to_string(got) + " attached";
    return Outcome::withAttachment(std::move(output), std::move(bytes),
                                   mimeForExtension(extensionOf(resolved)));
}

Outcome FileReader::read(const nlohmann::json& args) const {
    auto it = args.find("path");
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return Outcome::failure("args.path is required");
    // The system would end the path at the NUL: what is checked must be what is opened.
    if (it->get_ref<const std::string&>().find('\0') != std::string::npos)
        return Outcome::failure("args.path must not contain a NUL character");
    const std::string expanded = device::expandTilde(it->get<std::string>());
    if (expanded.empty() || expanded[0] != '/')
        return Outcome::failure("args.path must be absolute or start with ~");
    const std::string resolved = device::resolvePath(expanded);

    if (auto refused = refusal(resolved)) return Outcome::failure(*refused);
    if (auto refused = refusal(expanded)) return Outcome::failure(*refused);

    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return Outcome::failure("no such file: " + displayable(resolved));
        return Outcome::failure(describeErrno(displayable(resolved), errno));
    }
    if (S_ISDIR(st.st_mode)) return listFolder(resolved);
    // Devices, pipes and sockets are not files to read: opening some has effects, others block.
    if (!S_ISREG(st.st_mode))
        return Outcome::failure("not a regular file: " + displayable(resolved));
    return readRegularFile(resolved, readSize(args));
}

}  // namespace zuroru
