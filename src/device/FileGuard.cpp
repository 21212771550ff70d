#include "device/FileGuard.h"

#include <glib.h>

#include <algorithm>

#include "base/Url.h"
#include "base/Utf8.h"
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
    "/.config/chromium", "/.config/BraveSoftware", "/.config/microsoft-edge",
    "/.pki",  // the NSS certificate and key store
    "/.config/1Password",
    "/.config/rclone",  // cloud-storage tokens
    // The same browsers and mail clients installed as snaps or flatpaks.
    "/snap/firefox", "/snap/chromium", "/snap/thunderbird", "/.var/app/org.mozilla.firefox",
    "/.var/app/org.mozilla.Thunderbird", "/.var/app/net.thunderbird.Thunderbird",
    "/.var/app/org.chromium.Chromium", "/.var/app/com.google.Chrome", "/.var/app/com.brave.Browser",
    "/.var/app/com.microsoft.Edge",
    "/.pgpass",  // database passwords
    "/.my.cnf",
    "/.local/share/Trash",  // deleted secrets live on there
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

}  // namespace

const std::vector<std::string>& FileGuard::deniedNames() {
    static const std::vector<std::string> names = {
        "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", ".env", "credentials", "secrets"};
    return names;
}

const std::vector<std::string>& FileGuard::deniedExtensions() {
    static const std::vector<std::string> extensions = {"pem",      "p12",         "pfx",  "key",
                                                        "keychain", "keychain-db", "kdbx", "ovpn"};
    return extensions;
}

std::vector<std::string> FileGuard::spelledPlaces(const std::string& home,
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

DenyList FileGuard::denyList(const std::string& home, const std::string& appConfigDir,
                             const std::string& appDataDir, const Resolver& resolve) {
    DenyList list{{}, deniedNames(), deniedExtensions(), resolve};
    for (auto& spelled : spelledPlaces(home, appConfigDir, appDataDir))
        list.places.push_back({spelled, spelled});
    return list;
}

std::optional<std::string> FileGuard::refusal(const std::string& path, const DenyList& list) {
    const std::string p = lower(path);
    auto within = [&p](const std::string& place) {
        const std::string d = lower(place);
        return p == d ||
               (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '/');
    };
    for (const auto& place : list.places) {
        bool denied = within(place.path);
        if (!denied && list.resolve) {
            const std::string real = strip(list.resolve(place.path));
            denied = !real.empty() && within(real);
        }
        if (denied) return "refused: " + device::validText(place.spelled) + " holds secrets";
    }
    const std::string n = device::lastComponent(p);
    for (const auto& e : list.names)
        if (n == e || n.rfind(e + ".", 0) == 0)
            return "refused: " + device::validText(n) + " looks like a secret";
    auto dot = n.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : n.substr(dot + 1);
    if (std::find(list.extensions.begin(), list.extensions.end(), extension) !=
        list.extensions.end())
        return "refused: ." + extension + " files hold keys";
    return std::nullopt;
}

}  // namespace zuroru
