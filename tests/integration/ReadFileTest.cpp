// readFile on a real temporary tree: text, truncation, binary files, folders, symbolic links
// into denied places, and files that are not files.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/AppConfig.h"
#include "device/FileReader.h"
#include "device/Paths.h"
#include "platform/BundleInfo.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace zuroru;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers nullopt for every key, so the app ID that SetUp takes from AppConfig never rests on a
// bundle entry.
class NoBundle : public platform::BundleInfo {
  public:
    std::optional<json> value(const std::string&) const override { return std::nullopt; }
};

// GoogleTest builds a new fixture for each test, so links and files made in one test's tree never
// reach another. Tests that need a different deny list build their own FileReader and use only the
// tree.
class ReadFileTest : public testing::Test {
  protected:
    // The reader is an optional because its deny list is worked out here, after `bundle` exists.
    // The AppConfig is a temporary that lives just long enough to give its app ID.
    void SetUp() override { reader.emplace(FileReader::userDenyList(AppConfig(bundle).appID())); }
    // Parent folders are made first, since an ofstream creates none. The stream is a temporary: it
    // closes at the end of the statement, so the bytes are in the file before the test reads it.
    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(tree / name).parent_path());
        std::ofstream(tree / name, std::ios::binary) << bytes;
    }
    // `extra` carries the other arguments, such as max_bytes, and is a copy, so adding the path
    // leaves the caller's object alone. A path outside the tree needs reader->read directly.
    Outcome read(const std::string& name, json extra = json::object()) {
        extra["path"] = tree / name;
        return reader->read(extra);
    }
    std::string home() const { return g_get_home_dir(); }

    NoBundle bundle;
    std::optional<FileReader> reader;
    testsupport::TempDir tree;
};

TEST_F(ReadFileTest, TextFilesAndTheirLimits) {
    write("notes.txt", "hello\n");
    write("empty.txt", "");
    EXPECT_EQ(read("notes.txt"), Outcome::success("hello\n"));
    EXPECT_EQ(read("empty.txt"), Outcome::success(""));
    // The kernel would fail on the missing "sub", so the ".." has to be folded away in the path's
    // text before the file is opened.
    EXPECT_EQ(read("sub/../notes.txt"), Outcome::success("hello\n"));  // folder need not exist
    EXPECT_EQ(read("./notes.txt", {{"max_bytes", 2}}),
              Outcome::success("he\n[truncated: first 2 of 6 bytes]"));
    // Limits below 1 are raised to 1: both 0 and -5 give "h" and the truncation note, not an empty
    // text or an error.
    for (json max : {json(0), json(-5)})
        EXPECT_EQ(read("notes.txt", {{"max_bytes", max}}),
                  Outcome::success("h\n[truncated: first 1 of 6 bytes]"));
    // A limit that is not an integer counts as not given: had "2" or 2.5 been taken as 2, the text
    // would stop at "he". 5000000 is simply more than the 6 bytes there are.
    for (json max : {json("2"), json(2.5), json(nullptr), json(5000000)})
        EXPECT_EQ(read("notes.txt", {{"max_bytes", max}}), Outcome::success("hello\n"));
}

TEST_F(ReadFileTest, LargeTextIsCutAtTheByteCapWithoutBreakingACharacter) {
    // The single "a" puts every two-byte "é" at an odd offset, so the even cap of 1048576 falls
    // inside one. Without it the cut would land between characters and test nothing. The text ends
    // up 3145729 bytes long.
    std::string text = "a";
    while (text.size() < 3 * 1048576) text += "é";
    write("big.txt", text);
    auto r = read("big.txt");
    ASSERT_TRUE(r.ok);
    // 1048576 bytes were read; the last one starts an "é" and is dropped from the text.
    std::string expected = text.substr(0, 1048575) + "\n[truncated: first 1048576 of " +
                           std::to_string(text.size()) + " bytes]";
    EXPECT_EQ(r.output, expected);
    // A request above the cap does not lift it: 5000000 would cover the whole file, yet the output
    // is the same as without a limit.
    EXPECT_EQ(read("big.txt", {{"max_bytes", 5000000}}).output, expected);
}

// The buffer follows the file, not the size it reported: a file that grew or shrank since, or
// one that reports no size (as the kernel's pseudo files do), is read to its end or the cap.
TEST_F(ReadFileTest, ReadsWhatTheFileHoldsWhateverSizeItReported) {
    // The letters repeat every 26 bytes, so a block lost or read twice shifts what follows: 65536
    // bytes, for example, would shift it by 16 letters.
    std::string content;
    while (content.size() < 200000) content += char('a' + content.size() % 26);
    write("long.txt", content);
    // `expected` is the smaller of `limit` and the 200000 bytes in the file; `reported` must never
    // change it, whether it is 0, too small (10) or too large (999999).
    struct Case {
        size_t limit, reported, expected;
    };
    for (const Case& c : {Case{1048576, 0, 200000}, Case{150000, 0, 150000},
                          Case{1048576, 10, 200000}, Case{1048576, 999999, 200000},
                          Case{1048576, 200000, 200000}, Case{100, 200000, 100}, Case{1, 0, 1}}) {
        // Opened anew for each case, because a descriptor keeps its offset and a second read would
        // start where the first one stopped.
        int fd = ::open((tree / "long.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string bytes;
        EXPECT_EQ(FileReader::readUpTo(fd, c.limit, c.reported, bytes), 0);
        ::close(fd);
        EXPECT_EQ(bytes.size(), c.expected) << "limit " << c.limit << ", reported " << c.reported;
        EXPECT_EQ(bytes, content.substr(0, c.expected));
    }
    // Opening a folder read-only succeeds and the read itself then fails, so this shows that
    // readUpTo returns the errno of a failed read, where 0 means success.
    int folder = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string bytes;
    EXPECT_EQ(FileReader::readUpTo(folder, 100, 0, bytes), EISDIR);
    ::close(folder);
}

TEST_F(ReadFileTest, BinaryAndLatin1FilesAreAttachedWithTheirMimeType) {
    // The length is given because the bytes contain NULs: without it the string would end after
    // the first 8.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    write("image.PNG", png);
    // Here 0xE9 is followed by a space, which no UTF-8 sequence allows, so the file is attached as
    // bytes although its type is still text/plain.
    write("latin1.txt", "caf\xE9 cr\xE8me");
    write("blob.zzzq", std::string(100, '\0'));

    EXPECT_EQ(read("image.PNG"),
              Outcome::withAttachment("binary file " + (tree / "image.PNG") + ", 16 bytes", png,
                                      "image/png"));
    auto latin = read("latin1.txt");
    EXPECT_EQ(latin.mime, "text/plain");
    EXPECT_EQ(latin.attachment, "caf\xE9 cr\xE8me");
    // A hundred NULs are valid UTF-8 and still count as binary. The limit cuts the attachment too,
    // and the message gives both sizes.
    EXPECT_EQ(read("blob.zzzq", {{"max_bytes", 10}}),
              Outcome::withAttachment(
                  "binary file " + (tree / "blob.zzzq") + ", 100 bytes, first 10 attached",
                  std::string(10, '\0'), "application/octet-stream"));
}

TEST_F(ReadFileTest, FoldersListTheirSortedNamesUpToFiveHundred) {
    fs::create_directories(tree / "many");
    fs::create_directories(tree / "none");
    // The names run from f1000 to f1749, all with four digits, so sorting them as text keeps their
    // number order. With the three names below, the folder has 753 entries.
    for (int i = 0; i < 750; ++i) write("many/f" + std::to_string(1000 + i), "");
    write("many/.hidden", "");
    write("many/Zeta", "");
    write(std::string("many/bad\xFF"), "");

    auto r = read("many");
    ASSERT_TRUE(r.ok);
    auto lines = std::vector<std::string>();
    std::string line;
    for (std::istringstream in(r.output); std::getline(in, line);) lines.push_back(line);
    // One header and 500 names. Three other names sort before f1000, so the last line is number
    // 496 after it, f1496.
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(lines[0], "directory " + (tree / "many") + " (753 entries)");
    EXPECT_EQ(lines[1], ".hidden");
    EXPECT_EQ(lines[2], "Zeta");             // upper case sorts before lower case
    EXPECT_EQ(lines[3], "bad\xEF\xBF\xBD");  // a name that is not UTF-8 is shown with U+FFFD
    EXPECT_EQ(lines[4], "f1000");
    EXPECT_EQ(lines[500], "f1496");
    // The output ends right after the last name, with no newline and no note about the 253 names
    // left out; getline would hide a final newline, so the last character is checked directly.
    EXPECT_EQ(r.output.back(), '6');

    EXPECT_EQ(read("none"), Outcome::success("directory " + (tree / "none") + " (0 entries)\n"));
}

TEST_F(ReadFileTest, SymbolicLinksIntoDeniedPlacesAreRefusedWithoutReading) {
    // A link can be made whether or not its target exists, so these cases do not depend on the
    // user having such files. The refusal names the deny list's entry, not the link that was asked
    // for.
    fs::create_symlink(home() + "/.aws/credentials", tree / "innocent.txt");
    fs::create_symlink(home() + "/.ssh", tree / "keys");
    fs::create_symlink("/etc/shadow", tree / "users");
    fs::create_directories(tree / "hop");
    // A relative target counts from the link's own folder, so this leads to tree/users and from
    // there to /etc/shadow: two links in a row.
    fs::create_symlink("../users", tree / "hop/again");
    fs::create_symlink(home(), tree / "home");

    EXPECT_EQ(read("innocent.txt").error, "refused: " + home() + "/.aws holds secrets");
    EXPECT_EQ(read("keys").error, "refused: " + home() + "/.ssh holds secrets");
    EXPECT_EQ(read("keys/config").error, "refused: " + home() + "/.ssh holds secrets");
    EXPECT_EQ(read("home/.gnupg/../.ssh/config").error,
              "refused: " + home() + "/.ssh holds secrets");
    EXPECT_EQ(read("hop/again").error, "refused: /etc/shadow holds secrets");
    // A denied path that is itself a link elsewhere (/proc/self/cwd names this folder).
    EXPECT_EQ(reader->read({{"path", "/proc/self/cwd"}}).error, "refused: /proc holds secrets");
    for (const char* p : {"/etc/shadow", "/ETC/SSH/sshd_config", "/etc/ssh"})
        EXPECT_FALSE(reader->read({{"path", p}}).ok) << p;
}

// A home reached through a link, and a dotfile linked into a repository: naming the real place
// reads nothing either.
TEST_F(ReadFileTest, RealPlacesOfLinkedHomesAndDotfilesAreRefused) {
    fs::create_directories(tree / "var/home/me/.ssh");
    fs::create_directories(tree / "dotfiles/aws");
    fs::create_symlink(tree / "var/home/me", tree / "me");
    fs::create_symlink(tree / "dotfiles/aws", tree / "var/home/me/.aws");
    write("var/home/me/.ssh/config", "Host *");
    write("dotfiles/aws/config", "[default]");
    write("dotfiles/vimrc", "set nu");
    const std::string linkedHome = tree / "me";
    FileReader linked(FileGuard::denyList(linkedHome, "", "", device::resolvePath));

    // Each pair is the path asked for and the entry its refusal names. The entry is spelled
    // through the linked home even when the path asked for is the real one; the last path crosses
    // both links, "me" and ".aws".
    const std::pair<std::string, std::string> refused[] = {
        {"var/home/me/.ssh/config", linkedHome + "/.ssh"},
        {"dotfiles/aws/config", linkedHome + "/.aws"},
        {"me/.aws/config", linkedHome + "/.aws"},
    };
    for (const auto& [name, entry] : refused)
        EXPECT_EQ(linked.read({{"path", tree / name}}).error,
                  "refused: " + entry + " holds secrets")
            << name;
    // Only the linked folder is denied, not the repository around it, so a neighbouring file still
    // reads.
    EXPECT_EQ(linked.read({{"path", tree / "dotfiles/vimrc"}}), Outcome::success("set nu"));
}

// A secret folder linked into place while the application runs (a dotfile manager run during
// the session) is refused at its real path, though the guard was built before the link.
TEST_F(ReadFileTest, PlacesLinkedAfterTheGuardWasBuiltAreRefused) {
    fs::create_directories(tree / "me");
    fs::create_directories(tree / "dotfiles/ssh");
    write("dotfiles/ssh/config", "Host *");
    const std::string linkedHome = tree / "me";
    // The same reader serves both reads and hides the fixture's own. As the first read succeeds,
    // the later refusal can come only from the new link, so the entries cannot be resolved just
    // once at construction.
    FileReader reader(FileGuard::denyList(linkedHome, "", "", device::resolvePath));
    const std::string real = tree / "dotfiles/ssh/config";
    EXPECT_EQ(reader.read({{"path", real}}), Outcome::success("Host *")) << "not linked yet";

    fs::create_symlink(tree / "dotfiles/ssh", tree / "me/.ssh");
    EXPECT_EQ(reader.read({{"path", real}}).error,
              "refused: " + linkedHome + "/.ssh holds secrets");
}

TEST_F(ReadFileTest, BadPathsGetTheirErrors) {
    fs::create_symlink(tree / "nowhere", tree / "dangling");
    fs::create_symlink(tree / "loop2", tree / "loop1");
    fs::create_symlink(tree / "loop1", tree / "loop2");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here; a reader
    // that did so would hang the test.
    ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0);

    // In the NUL case the length of 24 keeps the bytes after the NUL. A C call would see just
    // /etc/hostname, while folding the ".." in the full text gives /etc/shadow, so such a path is
    // turned down outright. For the dangling link, the error names the missing target, not the
    // link.
    struct Case {
        json args;
        std::string error;
    } cases[] = {
        {json::object(), "args.path is required"},
        {{{"path", ""}}, "args.path is required"},
        {{{"path", 5}}, "args.path is required"},
        {{{"path", "docs/readme.md"}}, "args.path must be absolute or start with ~"},
        {{{"path", "~nosuchuser-zuroru/x"}}, "args.path must be absolute or start with ~"},
        {{{"path", std::string("/etc/hostname\0/../shadow", 24)}},
         "args.path must not contain a NUL character"},
        {{{"path", tree / "missing.txt"}}, "no such file: " + (tree / "missing.txt")},
        {{{"path", tree / "dangling"}}, "no such file: " + (tree / "nowhere")},
        {{{"path", tree / "pipe"}}, "not a regular file: " + (tree / "pipe")},  // never blocks
        {{{"path", "/dev/zero"}}, "not a regular file: /dev/zero"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader->read(c.args), Outcome::failure(c.error)) << c.args.dump();
    // Two links that point at each other never resolve. Only the start of the message is compared,
    // so the path it shows is left open.
    EXPECT_EQ(reader->read({{"path", tree / "loop1"}}).error->rfind("no such file: ", 0), 0u);
}

TEST_F(ReadFileTest, UnreadableFileReportsTheSystemError) {
    if (testsupport::ranAsUnprivilegedUser()) return;  // root reads every file
    write("locked.txt", "x");
    // Mode 0 takes the read permission from the owner too, so it must come after the write.
    chmod((tree / "locked.txt").c_str(), 0);
    EXPECT_EQ(read("locked.txt"), Outcome::failure(tree / "locked.txt" + ": Permission denied"));
}

TEST(PathsTest, TildeExpansion) {
    std::string home = g_get_home_dir();
    EXPECT_EQ(device::expandTilde("~"), home);
    EXPECT_EQ(device::expandTilde("~/a.txt"), home + "/a.txt");
    // A named user's home comes from the system's user records, while an unknown name is left as
    // it stands; read() then turns it down as not absolute, as BadPathsGetTheirErrors shows.
    EXPECT_EQ(device::expandTilde("~root/x"), "/root/x");
    EXPECT_EQ(device::expandTilde("~nosuchuser-zuroru/x"), "~nosuchuser-zuroru/x");
    EXPECT_EQ(device::expandTilde("/a/~/b"), "/a/~/b");
}

}  // namespace
