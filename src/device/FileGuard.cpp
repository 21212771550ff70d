// The file reader of "read_file" and its guard against places and files that hold secrets.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <limits>

#include "base/Utf8.h"
#include "core/AppConfig.h"
#include "device/DeviceAgent.h"
#include "device/DeviceText.h"
#include "device/Paths.h"

namespace zuroru {

namespace {

const char* const homeEntries[] = {
    "/Library/Keychains",
    "/.ssh",
    "/.gnupg",
    "/.aws",
    "/.azure",
    "/.kube",
    "/.docker",
    "/.config/gcloud",
    "/.config/gh",
    "/.netrc",
    "/.npmrc",
    "/.pypirc",
    "/.git-credentials",
    "/Library/Cookies",
    "/Library/Application Support/com.apple.TCC",
    "/Library/Messages",
    "/Library/Mail",
    "/Library/Safari",
    "/Library/Application Support/Google/Chrome",
    "/Library/Application Support/Firefox",
    "/Library/Group Containers/group.com.apple.notes",
    "/Library/Containers/com.apple.mail",
    "/.vesk-mac",
    "/.claude",
    "/.password-store",
    "/Library/Application Support/1Password",
    "/Library/Group Containers/2BUA8C4S2C.com.1password",
};

const char* const absoluteEntries[] = {
    "/Library/Keychains", "/System/Library/Keychains", "/private/etc/master.passwd",
    "/etc/master.passwd", "/private/var/db/dslocal",   "/private/var/root",
};

// Where the same secrets live on a Linux desktop.
const char* const linuxHomeEntries[] = {
    "/.local/share/keyrings",   // GNOME key rings
    "/.local/share/kwalletd",   // KDE wallets
    "/.mozilla",                // Firefox profiles (passwords, cookies)
    "/.thunderbird",            // mail
    "/.local/share/evolution",  // mail
    "/.config/evolution",
    "/.config/google-chrome",  // browser profiles
    "/.config/chromium",
    "/.config/BraveSoftware",
    "/.config/microsoft-edge",
    "/.pki",  // the NSS certificate and key store
    "/.config/1Password",
    "/.config/rclone",  // cloud-storage tokens
};

const char* const linuxAbsoluteEntries[] = {
    "/etc/shadow",
    "/etc/shadow-",
    "/etc/gshadow",
    "/etc/gshadow-",
    "/etc/sudoers",
    "/etc/sudoers.d",
    "/etc/security/opasswd",
    "/etc/ssh",
    "/etc/ssl/private",
    "/etc/NetworkManager/system-connections",  // Wi-Fi and VPN passwords
    "/root",
    "/proc",  // other processes' environments and memory
};

// Unicode lower case for UTF-8 text, ASCII lower case for other bytes.
std::string lower(const std::string& text) {
    if (!base::isValidUtf8(text) || text.find('\0') != std::string::npos)
        return base::asciiLower(text);
    gchar* down = g_utf8_strdown(text.data(), gssize(text.size()));
    std::string result(down);
    g_free(down);
    return result;
}

std::string strip(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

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
    return dot == std::string::npos ? "" : name.substr(dot + 1);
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

std::optional<std::string> refusalOfOpened(int fd) {
    auto real = openedPath(fd);
    if (real.empty() || real[0] != '/') return std::nullopt;
    return DeviceAgent::refusal(real);
}

Outcome listFolder(const std::string& resolved) {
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
    size_t shown = std::min(names.size(), DeviceAgent::maxListedNames);
    for (size_t i = 0; i < shown; ++i) {
        if (i) output += "\n";
        output += displayable(names[i]);
    }
    return Outcome::success(std::move(output));
}

size_t readSize(const nlohmann::json& args) {
    auto it = args.find("max_bytes");
    if (it == args.end() || !it->is_number_integer()) return DeviceAgent::maxReadBytes;
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        return size_t(std::clamp<uint64_t>(v, 1, DeviceAgent::maxReadBytes));
    }
    auto v = it->get<int64_t>();
    return size_t(std::clamp<int64_t>(v, 1, int64_t(DeviceAgent::maxReadBytes)));
}

Outcome readRegularFile(const std::string& resolved, size_t limit) {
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

    std::string bytes(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        ssize_t n = read(fd, bytes.data() + got, limit - got);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Outcome::failure(describeErrno(resolved, errno));
        break;
    }
    bytes.resize(got);
    // Files of the kernel's pseudo file systems report no size.
    size_t total = haveSize ? std::max(size_t(st.st_size), got) : got;
    bool truncated = got < total;

    if (auto text = DeviceAgent::decodeText(bytes)) {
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
                                   mimeForExtension(lower(extensionOf(resolved))));
}

}  // namespace

const std::vector<std::string> DeviceAgent::deniedNames = {
    "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", ".env", "credentials", "secrets"};

const std::vector<std::string> DeviceAgent::deniedExtensions = {
    "pem", "p12", "pfx", "key", "keychain", "keychain-db", "kdbx", "ovpn"};

std::vector<std::string> DeviceAgent::deniedPrefixesFor(const std::string& home,
                                                        const std::string& appConfigDir,
                                                        const std::string& appDataDir) {
    const std::string base = home == "/" ? "" : strip(home);
    std::vector<std::string> list;
    for (const char* e : homeEntries) list.push_back(base + e);
    for (const char* e : absoluteEntries) list.push_back(e);
    for (const char* e : linuxHomeEntries) list.push_back(base + e);
    // This application's own settings and web data (the session cookie lives there).
    for (const auto& dir : {appConfigDir, appDataDir})
        if (!dir.empty()) list.push_back(strip(dir));
    for (const char* e : linuxAbsoluteEntries) list.push_back(e);
    return list;
}

const std::vector<std::string>& DeviceAgent::deniedPrefixes() {
    static const std::vector<std::string> list = [] {
        const std::string& id = AppConfig::shared().appID();
        return deniedPrefixesFor(g_get_home_dir(), std::string(g_get_user_config_dir()) + "/" + id,
                                 std::string(g_get_user_data_dir()) + "/" + id);
    }();
    return list;
}

std::optional<std::string> DeviceAgent::refusal(const std::string& path) {
    return refusal(path, deniedPrefixes());
}

std::optional<std::string> DeviceAgent::refusal(const std::string& path,
                                                const std::vector<std::string>& prefixes) {
    const std::string p = lower(path);
    for (const auto& entry : prefixes) {
        const std::string d = lower(entry);
        if (p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '/'))
            return "refused: " + displayable(entry) + " holds secrets";
    }
    const std::string n = device::lastComponent(p);
    for (const auto& e : deniedNames)
        if (n == e || n.rfind(e + ".", 0) == 0)
            return "refused: " + displayable(n) + " looks like a secret";
    auto dot = n.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : n.substr(dot + 1);
    if (std::find(deniedExtensions.begin(), deniedExtensions.end(), extension) !=
        deniedExtensions.end())
        return "refused: ." + extension + " files hold keys";
    return std::nullopt;
}

std::optional<std::string> DeviceAgent::decodeText(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    if (bytes.substr(0, binaryScanBytes).find('\0') != std::string_view::npos) return std::nullopt;
    for (size_t k = 0; k <= 3 && k < bytes.size(); ++k) {
        auto head = bytes.substr(0, bytes.size() - k);
        if (base::isValidUtf8(head)) return std::string(head);
    }
    return std::nullopt;
}

Outcome DeviceAgent::readFile(const nlohmann::json& args) {
    auto it = args.find("path");
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return Outcome::failure("args.path is required");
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
