// The guard's table of paths and the text decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "device/DeviceText.h"
#include "device/FileGuard.h"

using namespace zuroru;

namespace {

const std::string home = "/home/Me";
const DenyList list = FileGuard::denyList(home + "/", home + "/.config/ai.vesk.zuroru",
                                          home + "/.local/share/ai.vesk.zuroru");

// Where a home folder lies inside an absolute entry, the home's own entry is the one a refusal
// names, because the home entries are checked first; a home of "/" adds no second slash.
TEST(FileGuardTest, TheHomesEntriesComeBeforeTheAbsoluteOnes) {
    struct Case {
        std::string home;
        std::string path;
        std::optional<std::string> refusal;
    } cases[] = {
        {"/private/var/root", "/private/var/root/.ssh/id_rsa",
         "refused: /private/var/root/.ssh holds secrets"},
        {"/private/var/root", "/private/var/root/notes.txt",
         "refused: /private/var/root holds secrets"},
        {"/root", "/root/.ssh/id_rsa", "refused: /root/.ssh holds secrets"},
        {"/root/", "/ROOT/.Mozilla/x/logins.json", "refused: /root/.mozilla holds secrets"},
        {"/root", "/root/.config/ai.vesk.zuroru/preferences.json",
         "refused: /root/.config/ai.vesk.zuroru holds secrets"},
        {"/root", "/root/notes.txt", "refused: /root holds secrets"},
        {"/", "/.ssh/config", "refused: /.ssh holds secrets"},
        {"/", "/.local/share/keyrings/login.keyring",
         "refused: /.local/share/keyrings holds secrets"},
        {"/", "/Library/Keychains/System.keychain-db", "refused: /Library/Keychains holds secrets"},
        {"/", "/notes.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        const DenyList own = FileGuard::denyList(c.home, "/root/.config/ai.vesk.zuroru", "");
        EXPECT_EQ(FileGuard::refusal(c.path, own), c.refusal) << c.home << " " << c.path;
    }
}

TEST(FileGuardTest, TableOfPaths) {
    struct Case {
        std::string path;
        std::optional<std::string> refusal;
    } cases[] = {
        // The prefix check comes first and shows the entry with the home spelled out.
        {"/home/Me/.ssh/id_ed25519", "refused: /home/Me/.ssh holds secrets"},
        {"/home/me/.SSH/config", "refused: /home/Me/.ssh holds secrets"},
        {"/home/Me/.ssh", "refused: /home/Me/.ssh holds secrets"},
        {"/home/Me/.sshkeys/a", std::nullopt},
        {"/home/Me/.aws/credentials", "refused: /home/Me/.aws holds secrets"},
        {"/home/Me/.netrc", "refused: /home/Me/.netrc holds secrets"},
        {"/home/Me/.netrc.bak", std::nullopt},
        {"/Library/Keychains/System.keychain", "refused: /Library/Keychains holds secrets"},
        {"/etc/master.passwd", "refused: /etc/master.passwd holds secrets"},
        {"/private/etc/master.passwd", "refused: /private/etc/master.passwd holds secrets"},
        // Names and extensions, in any letter case.
        {"/home/Me/Projects/app/.env.production", "refused: .env.production looks like a secret"},
        {"/home/Me/Projects/app/.ENV", "refused: .env looks like a secret"},
        {"/home/Me/Projects/app/my.env", std::nullopt},
        {"/home/Me/id_rsa.pub", "refused: id_rsa.pub looks like a secret"},
        {"/srv/CREDENTIALS.json", "refused: credentials.json looks like a secret"},
        {"/srv/notes/secrets", "refused: secrets looks like a secret"},
        {"/srv/secrets-of-cooking.txt", std::nullopt},
        {"/home/Me/Downloads/server.PEM", "refused: .pem files hold keys"},
        {"/srv/vpn/office.Ovpn", "refused: .ovpn files hold keys"},
        {"/srv/login.keychain-db", "refused: .keychain-db files hold keys"},
        {"/srv/db.kdbx", "refused: .kdbx files hold keys"},
        {"/srv/server.pem.bak", std::nullopt},
        {"/srv/readme.md", std::nullopt},
        // Where Linux keeps the same secrets.
        {"/home/Me/.local/share/keyrings/login.keyring",
         "refused: /home/Me/.local/share/keyrings holds secrets"},
        {"/home/Me/.mozilla/firefox/x.default/logins.json",
         "refused: /home/Me/.mozilla holds secrets"},
        {"/home/Me/.thunderbird", "refused: /home/Me/.thunderbird holds secrets"},
        {"/home/Me/.config/google-chrome/Default/Cookies",
         "refused: /home/Me/.config/google-chrome holds secrets"},
        {"/home/Me/.config/chromium/Default", "refused: /home/Me/.config/chromium holds secrets"},
        {"/home/Me/.config/chromium-notes/a", std::nullopt},
        {"/home/Me/.config/BraveSoftware/x",
         "refused: /home/Me/.config/BraveSoftware holds secrets"},
        {"/home/Me/.config/ai.vesk.zuroru/preferences.json",
         "refused: /home/Me/.config/ai.vesk.zuroru holds secrets"},
        {"/home/Me/.local/share/ai.vesk.zuroru/website-data/cookies.sqlite",
         "refused: /home/Me/.local/share/ai.vesk.zuroru holds secrets"},
        {"/etc/shadow", "refused: /etc/shadow holds secrets"},
        {"/etc/shadow-", "refused: /etc/shadow- holds secrets"},
        {"/etc/gshadow", "refused: /etc/gshadow holds secrets"},
        {"/etc/sudoers.d/admins", "refused: /etc/sudoers.d holds secrets"},
        {"/etc/ssh/ssh_host_ed25519_key", "refused: /etc/ssh holds secrets"},
        {"/root/notes.txt", "refused: /root holds secrets"},
        {"/proc/1/environ", "refused: /proc holds secrets"},
        // Sandboxed browser and mail profiles, database passwords, and the trash.
        {"/home/Me/snap/firefox/common/.mozilla/firefox/x/logins.json",
         "refused: /home/Me/snap/firefox holds secrets"},
        {"/home/Me/snap/firefox-notes/a", std::nullopt},
        {"/home/Me/.var/app/com.google.Chrome/config/google-chrome/Default/Cookies",
         "refused: /home/Me/.var/app/com.google.Chrome holds secrets"},
        {"/home/Me/.var/app/org.mozilla.Thunderbird/.thunderbird/x/key4.db",
         "refused: /home/Me/.var/app/org.mozilla.Thunderbird holds secrets"},
        {"/home/Me/.var/app/org.gnome.Calculator/config/a", std::nullopt},
        {"/home/Me/.pgpass", "refused: /home/Me/.pgpass holds secrets"},
        {"/home/Me/.my.cnf", "refused: /home/Me/.my.cnf holds secrets"},
        {"/home/Me/.local/share/Trash/files/aws-keys.txt",
         "refused: /home/Me/.local/share/Trash holds secrets"},
        {"/etc/passwd", std::nullopt},
        {"/etc/hostname", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FileGuard::refusal(c.path, list), c.refusal) << c.path;
}

// Where a place is really (a home or a dotfile reached through a link), the entry is denied
// there too, and named as spelled.
TEST(FileGuardTest, ResolvedPlacesAreDeniedUnderTheirSpelledName) {
    const std::map<std::string, std::string> links = {
        {"/home/Me", "/var/home/Me"},
        {"/home/Me/.aws", "/home/Me/dotfiles/aws"},
        {"/etc/ssh", "/etc/ssh/"},  // the same place: listed once
    };
    auto resolve = [&](const std::string& path) {
        for (const auto& [from, to] : links)
            if (path == from) return to;
        if (path.rfind("/home/Me/", 0) == 0) return "/var" + path;
        return path;
    };
    const DenyList real = FileGuard::denyList(home, "", "", resolve);
    EXPECT_EQ(std::count_if(real.places.begin(), real.places.end(),
                            [](const DeniedPlace& p) { return p.spelled == "/etc/ssh"; }),
              1);
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/var/home/Me/.ssh/id_ed25519", "refused: /home/Me/.ssh holds secrets"},
        {"/home/Me/dotfiles/aws/credentials", "refused: /home/Me/.aws holds secrets"},
        {"/home/Me/.aws/config", "refused: /home/Me/.aws holds secrets"},
        {"/var/home/Me/.config/gh/hosts.yml", "refused: /home/Me/.config/gh holds secrets"},
        {"/home/Me/dotfiles/vimrc", std::nullopt},
        {"/var/home/Me/notes.txt", std::nullopt},
    };
    for (const auto& [path, refusal] : cases)
        EXPECT_EQ(FileGuard::refusal(path, real), refusal) << path;
}

TEST(FileGuardTest, DecodeText) {
    std::string nulAfterScan(8000, 'a');
    nulAfterScan += '\0';
    struct Case {
        std::string bytes;
        std::optional<std::string> whole;  // the whole file
        std::optional<std::string> cut;    // the start of a longer one
    } cases[] = {
        {"", "", ""},
        {"plain text\n", "plain text\n", "plain text\n"},
        {std::string("a\0b", 3), std::nullopt, std::nullopt},
        {"caf\xC3", std::nullopt, "caf"},                 // ends inside "é"
        {"x\xF0\x9F\x98", std::nullopt, "x"},             // inside a four-byte character
        {"\xE2\x82", std::nullopt, std::nullopt},         // nothing left once the cut bytes go
        {"caf\xE9 au lait", std::nullopt, std::nullopt},  // Latin-1
        {"\xFF\xFE\xFD\xFC\xFB", std::nullopt, std::nullopt},
        {nulAfterScan, nulAfterScan, nulAfterScan},  // only the first 8000 bytes are scanned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device::decodeText(c.bytes, false), c.whole) << c.bytes;
        EXPECT_EQ(device::decodeText(c.bytes, true), c.cut) << c.bytes;
    }
}

}  // namespace
