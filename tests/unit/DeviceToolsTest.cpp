// The screenshot and Shortcuts actions over a fake process runner: arguments, time-outs, texts,
// attachments and the removal of every temporary file.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "DeviceTestSupport.h"
#include "device/DeviceAgent.h"
#include "support/Files.h"

using namespace zuroru;

namespace {

namespace fs = std::filesystem;
using fakes::FakeProcessRunner;
using nlohmann::json;
using Result = platform::ProcessResult;
using testsupport::readFile;
using testsupport::writeFile;

// Private folders of these actions still in the temporary folder.
std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(g_get_tmp_dir())) {
        auto name = e.path().filename().string();
        if (name.rfind("vesk-", 0) == 0) found.push_back(name);
    }
    return found;
}

// The private folder each action makes in the temporary folder.
std::string folderPattern() {
    return std::string(g_get_tmp_dir()) + "/vesk-[A-Za-z0-9]{6}";
}

// The permission bits of the folder holding `file`.
int modeOfFolder(const std::string& file) {
    struct stat st {};
    if (::stat(fs::path(file).parent_path().c_str(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

class DeviceToolsTest : public devicetest::DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        before = leftovers();
    }
    void TearDown() override {
        EXPECT_EQ(leftovers(), before);
        DeviceTest::TearDown();
    }
    FakeProcessRunner& runner() { return fake.device.processes; }
    const DeviceTools& tools() { return commands->tools(); }
    std::vector<FakeProcessRunner::Call> calls() { return runner().recorded(); }

    std::vector<std::string> before;
};

// ---- Screenshot ----

struct FakeTools {
    Result capture{0, "", ""};
    bool captureWrites = true;
    Result convert{0, "", ""};
    bool convertWrites = true;

    platform::ProcessResult operator()(const FakeProcessRunner::Call& c) const {
        if (c.path == DeviceTools::captureTool) {
            if (captureWrites) writeFile(c.arguments.back(), "PNGDATA");
            return capture;
        }
        if (c.path == DeviceTools::convertTool) {
            if (convertWrites) writeFile(c.arguments.back(), "JPEGDATA!");
            return convert;
        }
        return {-1, "", "unexpected tool"};
    }
};

TEST_F(DeviceToolsTest, ScreenshotCapturesScalesAndAttachesTheJpeg) {
    runner().handler = FakeTools{};
    fake.device.images.size = platform::PixelSize{1600, 1000};
    auto outcome = tools().screenshot();
    EXPECT_EQ(outcome,
              Outcome::withAttachment("screenshot 1600x1000, 9 bytes", "JPEGDATA!", "image/jpeg"));

    auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].path, "/usr/bin/import");
    ASSERT_EQ(c[0].arguments.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(c[0].arguments.begin(), c[0].arguments.end() - 1),
              (std::vector<std::string>{"-silent", "-window", "root"}));
    const std::string raw = c[0].arguments[3];
    EXPECT_TRUE(std::regex_match(raw, std::regex(folderPattern() + "/shot\\.png"))) << raw;
    const std::string jpeg = raw.substr(0, raw.size() - 4) + ".jpg";
    EXPECT_EQ(c[1].path, "/usr/bin/convert");
    EXPECT_EQ(c[1].arguments,
              (std::vector<std::string>{raw, "-resize", "1600x1600>", "-quality", "70", jpeg}));
    EXPECT_EQ(c[0].timeout, 30);
    EXPECT_EQ(c[1].timeout, 30);
}

TEST_F(DeviceToolsTest, ScreenshotOutcomes) {
    const std::string hint = "Vesk Test needs an X11 session for screenshots";
    struct Case {
        const char* name;
        FakeTools tools;
        std::optional<platform::PixelSize> size;
        Outcome expected;
    } cases[] = {
        {"converter fails: the PNG goes",
         {{0, "", ""}, true, {1, "", "convert: no encode delegate"}, false},
         platform::PixelSize{800, 600},
         Outcome::withAttachment("screenshot 800x600, 7 bytes", "PNGDATA", "image/png")},
        {"converter missing",
         {{0, "", ""}, true, {-1, "", "/usr/bin/convert: No such file"}, false},
         std::nullopt,
         Outcome::withAttachment("screenshot 0x0, 7 bytes", "PNGDATA", "image/png")},
        {"converter says yes but writes nothing",
         {{0, "", ""}, true, {0, "", ""}, false},
         std::nullopt,
         Outcome::withAttachment("screenshot 0x0, 7 bytes", "PNGDATA", "image/png")},
        {"capture fails silently",
         {{1, "", ""}, false, {}, false},
         std::nullopt,
         Outcome::failure("screencapture failed (1): " + hint)},
        {"capture fails with a message",
         {{1, "", "import: unable to open X server `'"}, false, {}, false},
         std::nullopt,
         Outcome::failure("screencapture failed (1): import: unable to open X server `'")},
        {"capture succeeds without a file",
         {{0, "", ""}, false, {}, false},
         std::nullopt,
         Outcome::failure("screencapture failed (0): " + hint)},
        {"capture tool missing",
         {{-1, "", "/usr/bin/import: No such file or directory"}, false, {}, false},
         std::nullopt,
         Outcome::failure("screencapture failed (-1): /usr/bin/import: No such file or directory")},
        {"capture times out",
         {{15, "", ""}, true, {}, false},
         std::nullopt,
         Outcome::failure("screencapture failed (15): " + hint)},
    };
    for (const auto& c : cases) {
        runner().handler = c.tools;
        fake.device.images.size = c.size;
        EXPECT_EQ(tools().screenshot(), c.expected) << c.name;
        EXPECT_EQ(leftovers(), before) << c.name;
    }
}

// ---- Shortcuts ----

TEST_F(DeviceToolsTest, ShortcutsListing) {
    runner().handler = [](const FakeProcessRunner::Call&) { return Result{0, "One\nTwo", ""}; };
    EXPECT_EQ(tools().shortcuts(), Outcome::success("One\nTwo"));
    auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].path, DeviceTools::installedShortcutsTool());
    EXPECT_TRUE(c[0].path.ends_with("/zuroru-shortcuts"));
    EXPECT_EQ(c[0].arguments, std::vector<std::string>{"list"});
    EXPECT_EQ(c[0].timeout, 60);

    runner().handler = [](const FakeProcessRunner::Call&) { return Result{2, "x", "no folder"}; };
    EXPECT_EQ(tools().shortcuts(), Outcome::failure("shortcuts list exited 2: no folder"));
    runner().handler = nullptr;  // the runner cannot be started
    EXPECT_EQ(commands->run("shortcuts", json::object()).error,
              "shortcuts list exited -1: " + DeviceTools::installedShortcutsTool() +
                  ": No such file or directory");
}

TEST_F(DeviceToolsTest, ShortcutArgumentsAndInputFile) {
    struct Case {
        json args;
        std::optional<std::string> input;  // the input file's text; absent: no input file
    } cases[] = {
        {{{"name", "Resize"}}, std::nullopt},
        {{{"name", "Resize"}, {"input", 3}}, "3"},
        {{{"name", "Resize"}, {"input", "héllo\n"}}, "héllo\n"},
        {{{"name", "Resize"}, {"input", true}}, "1"},
        {{{"name", "Resize"}, {"input", false}}, "0"},
        {{{"name", "Resize"}, {"input", 2.5}}, "2.5"},
        {{{"name", "Resize"}, {"input", nullptr}}, ""},
        {{{"name", "Resize"}, {"input", {{"b", 1}, {"a", "x"}}}}, R"({"a":"x","b":1})"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> seenInput;
        std::vector<std::string> arguments;
        runner().handler = [&](const FakeProcessRunner::Call& call) {
            arguments = call.arguments;
            EXPECT_EQ(modeOfFolder(arguments[3]), 0700);
            if (arguments.size() == 6) seenInput = readFile(arguments[5]);
            writeFile(arguments[3], "done");
            return Result{0, "", ""};
        };
        EXPECT_EQ(tools().shortcut(c.args), Outcome::success("done")) << c.args;
        EXPECT_EQ(seenInput, c.input) << c.args;
        ASSERT_GE(arguments.size(), 4u);
        EXPECT_EQ(arguments[0], "run");
        EXPECT_EQ(arguments[1], "Resize");
        EXPECT_EQ(arguments[2], "--output-path");
        EXPECT_TRUE(std::regex_match(arguments[3], std::regex(folderPattern() + "/output")));
        if (c.input) {
            ASSERT_EQ(arguments.size(), 6u);
            EXPECT_EQ(arguments[4], "--input-path");
            EXPECT_EQ(arguments[5], fs::path(arguments[3]).parent_path() / "input.txt");
        } else {
            EXPECT_EQ(arguments.size(), 4u);
        }
        EXPECT_EQ(calls().back().timeout, 300);
    }
}

TEST_F(DeviceToolsTest, ShortcutOutcomes) {
    const std::string big(2 * 1048576, '\0');
    struct Case {
        const char* name;
        json args;
        Result result;
        std::optional<std::string> outputFile;
        Outcome expected;
    } cases[] = {
        {"no name", json::object(), {}, std::nullopt, Outcome::failure("args.name is required")},
        {"empty name", {{"name", ""}}, {}, std::nullopt, Outcome::failure("args.name is required")},
        {"name of another type",
         {{"name", 4}},
         {},
         std::nullopt,
         Outcome::failure("args.name is required")},
        {"text file",
         {{"name", "S"}},
         {0, "ignored", ""},
         "result text",
         Outcome::success("result text")},
        {"empty file", {{"name", "S"}}, {0, "ignored", ""}, "", Outcome::success("")},
        {"no file, standard output",
         {{"name", "S"}},
         {0, "printed", ""},
         std::nullopt,
         Outcome::success("printed")},
        {"no file, nothing printed",
         {{"name", "S"}},
         {0, "", ""},
         std::nullopt,
         Outcome::success("shortcut ran (no output)")},
        {"binary file",
         {{"name", "S"}},
         {0, "", ""},
         big,
         Outcome::withAttachment("shortcut output: 2097152 bytes", std::string(1048576, '\0'),
                                 "application/octet-stream")},
        {"fails with error text",
         {{"name", "S"}},
         {1, "out", "boom"},
         "x",
         Outcome::failure("shortcuts exited 1: boom")},
        {"terminated after the time-out",
         {{"name", "S"}},
         {15, "partial", ""},
         std::nullopt,
         Outcome::failure("shortcuts exited 15: partial")},
        {"runner missing",
         {{"name", "S"}},
         {-1, "", "zuroru-shortcuts: No such file"},
         std::nullopt,
         Outcome::failure("shortcuts exited -1: zuroru-shortcuts: No such file")},
    };
    for (const auto& c : cases) {
        runner().handler = [&](const FakeProcessRunner::Call& call) {
            if (c.outputFile) writeFile(call.arguments[3], *c.outputFile);
            return c.result;
        };
        EXPECT_EQ(tools().shortcut(c.args), c.expected) << c.name;
        EXPECT_EQ(leftovers(), before) << c.name;
    }
}

TEST_F(DeviceToolsTest, ToolOutcomesReachTheWireAsBase64WithTheirMime) {
    runner().handler = FakeTools{};
    fake.device.images.size = platform::PixelSize{2, 1};
    json result = commands->execute({{"id", "s"}, {"kind", "screenshot"}});
    EXPECT_EQ(result, json({{"id", "s"},
                            {"ok", true},
                            {"output", "screenshot 2x1, 9 bytes"},
                            {"attachment_b64", "SlBFR0RBVEEh"},
                            {"mime", "image/jpeg"}}));
    fake.mainQueue.drain();
    ASSERT_EQ(fake.notifier.delivered.size(), 1u);
    EXPECT_EQ(fake.notifier.delivered[0].body.rfind("Vesk took a screenshot \u00b7 ", 0), 0u);
}

}  // namespace
