#include "web/Downloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

using namespace zuroru;

namespace {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DownloadsTest, EachDownloadGetsTheNextFreeNameAndNothingIsReplaced) {
    testsupport::TempDir dir;
    std::ofstream(dir / "report.pdf") << "mine";
    auto first = Downloads::reserve(dir.path(), "report.pdf");
    auto second = Downloads::reserve(dir.path(), "report.pdf");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, dir / "report 2.pdf");
    EXPECT_EQ(*second, dir / "report 3.pdf");
    EXPECT_EQ(read(dir / "report.pdf"), "mine");
    EXPECT_TRUE(fs::exists(*first)) << "the name is taken at once";

    EXPECT_EQ(Downloads::reserve(dir.path(), ""), dir / "download");
    EXPECT_EQ(Downloads::reserve(dir.path(), ""), dir / "download 2");
}

TEST(DownloadsTest, OddNamesStayInsideTheFolder) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "sub");
    for (const char* name : {"../escape.txt", "/etc/passwd", "sub/../../x", "..", "a\\..\\b"}) {
        auto path = Downloads::reserve(dir / "sub", name);
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(fs::path(*path).parent_path(), fs::path(dir / "sub")) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

TEST(DownloadsTest, ALinkInThePlaceOfANameIsNotFollowed) {
    testsupport::TempDir dir;
    std::ofstream(dir / "target") << "keep";
    fs::create_symlink(dir / "target", dir / "file.txt");
    auto path = Downloads::reserve(dir.path(), "file.txt");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "file 2.txt");
    EXPECT_EQ(read(dir / "target"), "keep");
}

// Downloads never land in the home folder itself, however the desktop names it.
TEST(DownloadsTest, TheFolderIsNeverHomeItself) {
    enum class Configured { home, homeSlash, linkToHome, other, missing, none };
    struct Case {
        Configured configured;
        bool customaryExists;
        const char* expected;  // "customary", "other" or "temporary"
    };
    const Case cases[] = {
        {Configured::home, false, "customary"},      {Configured::home, true, "customary"},
        {Configured::homeSlash, false, "customary"}, {Configured::linkToHome, false, "customary"},
        {Configured::other, true, "other"},          {Configured::missing, true, "customary"},
        {Configured::missing, false, "temporary"},   {Configured::none, true, "customary"},
        {Configured::none, false, "temporary"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string home = dir / "home", other = dir / "elsewhere", tmp = dir / "tmp";
        fs::create_directories(home);
        fs::create_directories(other);
        fs::create_directories(tmp);
        fs::create_symlink(home, dir / "link");
        if (c.customaryExists) fs::create_directory(home + "/Downloads");
        std::optional<std::string> configured;
        switch (c.configured) {
            case Configured::home:
                configured = home;
                break;
            case Configured::homeSlash:
                configured = home + "/";
                break;
            case Configured::linkToHome:
                configured = dir / "link";
                break;
            case Configured::other:
                configured = other;
                break;
            case Configured::missing:
                configured = dir / "gone";
                break;
            case Configured::none:
                break;
        }
        const std::string expected = std::string(c.expected) == "customary" ? home + "/Downloads"
                                     : std::string(c.expected) == "other"   ? other
                                                                            : tmp;
        const std::string what = configured.value_or("(none)");
        EXPECT_EQ(Downloads::folderFor(configured, home, tmp), expected) << what;
        if (!c.customaryExists && expected == home + "/Downloads") {
            auto perms = fs::status(expected).permissions();
            EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all) << "made private: " << what;
        }
    }
}

TEST(DownloadsTest, AFolderThatCannotTakeFilesGivesNoPath) {
    EXPECT_EQ(Downloads::reserve("/nonexistent-folder-for-zuroru", "a.txt"), std::nullopt);
}

}  // namespace
