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

TEST(DownloadsTest, AFolderThatCannotTakeFilesGivesNoPath) {
    EXPECT_EQ(Downloads::reserve("/nonexistent-folder-for-zuroru", "a.txt"), std::nullopt);
}

}  // namespace
