#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "linux/adapters/files/JsonBundleInfo.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using namespace zuroru;

using adapters::JsonBundleInfo;
using nlohmann::json;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

// Sets or clears ZURORU_BUNDLE_FILE for one test.
testsupport::ScopedEnv bundleFileVariable(const char* value) {
    return {"ZURORU_BUNDLE_FILE", value ? std::optional<std::string>(value) : std::nullopt};
}

TEST(JsonBundleInfo, theVariableChoosesTheFile) {
    TempDir dir;
    std::ofstream(dir / "devservice.json") << R"({"VeskBaseURL": "http://127.0.0.1:8765",
        "VeskKeychainService": "", "VeskAutoLaunchAtLogin": false})";
    auto var = bundleFileVariable((dir / "devservice.json").c_str());
    LogCapture log;
    JsonBundleInfo bundle;
    EXPECT_EQ(bundle.path(), dir / "devservice.json");
    EXPECT_EQ(bundle.usableString("VeskBaseURL"), "http://127.0.0.1:8765");
    EXPECT_EQ(bundle.value("VeskAutoLaunchAtLogin"), json(false));
    EXPECT_EQ(bundle.value("VeskKeychainService"), json(""));
    EXPECT_FALSE(bundle.usableString("VeskKeychainService"));
    EXPECT_FALSE(bundle.value("Missing"));
    EXPECT_TRUE(log.empty());
}

// Where this binary lies is told by the build system, not worked out as the code does.
TEST(JsonBundleInfo, withoutTheVariableTheFileBesideTheBinaryIsRead) {
    const auto beside = std::filesystem::canonical(ZURORU_TESTS_BINARY_DIR) / "bundle.json";
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        auto var = bundleFileVariable(value);
        EXPECT_EQ(JsonBundleInfo::defaultPath(), beside.string());
    }
}

// The file the build writes is valid JSON with every key the application reads.
TEST(JsonBundleInfo, theBuildsBundleFileReads) {
    LogCapture log;
    JsonBundleInfo bundle(ZURORU_BUILD_DIR "/bundle.json");
    EXPECT_TRUE(log.empty());
    for (const char* key :
         {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString",
          "CFBundleVersion", "VeskBaseURL", "VeskURLScheme", "VeskKeychainService",
          "VeskAutoLaunchAtLogin", "VeskDefaultHotKey"})
        EXPECT_TRUE(bundle.value(key)) << key;
    EXPECT_TRUE(bundle.value("VeskAutoLaunchAtLogin")->is_boolean());
}

struct BadFile {
    const char* name;
    const char* text;  // null: no file at all
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class JsonBundleInfoBad : public testing::TestWithParam<BadFile> {};

TEST_P(JsonBundleInfoBad, readsAsNoKeysAndIsLoggedOnce) {
    TempDir dir;
    if (GetParam().text) std::ofstream(dir / "bundle.json") << GetParam().text;
    LogCapture log;
    JsonBundleInfo bundle(dir / "bundle.json");
    EXPECT_FALSE(bundle.value("VeskBaseURL"));
    EXPECT_FALSE(bundle.usableString("VeskBaseURL"));
    (void)bundle.value("VeskURLScheme");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find(dir / "bundle.json"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, JsonBundleInfoBad,
                         testing::Values(BadFile{"missing", nullptr}, BadFile{"empty", ""},
                                         BadFile{"truncated", R"({"VeskBaseURL": "http)"},
                                         BadFile{"array", R"(["VeskBaseURL"])"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
