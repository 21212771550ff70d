// The zuroru-shortcuts runner as a real child process, alone and behind the agent's actions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "device/DeviceTools.h"
#include "fakes/FakeDevice.h"
#include "linux/adapters/process/Proc.h"
#include "platform/ProcessRunner.h"
#include "support/TempDir.h"

using namespace zuroru;

namespace {

namespace fs = std::filesystem;
// Both the fixture and MappedRunner start this binary, so the tests need the runner to be built
// first.
const std::string runner = std::string(ZURORU_BUILD_DIR) + "/zuroru-shortcuts";

class ShortcutsRunnerTest : public testing::Test {
  protected:
    // script() opens its files directly in this folder, and an ofstream does not create missing
    // directories.
    void SetUp() override { fs::create_directories(folder); }
    // The runner with this test's data folder (the application id comes from the build's bundle).
    adapters::Proc::Result shortcuts(std::vector<std::string> args, double timeout = 30) {
        // env takes the assignment first, then the command: {"list"} becomes env
        // XDG_DATA_HOME=<data> <runner> list. The runner therefore sees only this test's
        // Shortcuts.
        args.insert(args.begin(), {"XDG_DATA_HOME=" + data.path(), runner});
        return adapters::Proc::run("/usr/bin/env", args, timeout);
    }
    void script(const std::string& name, const std::string& body, bool executable = true) {
        // The temporary stream closes at the end of the statement, so the script is complete
        // before its mode changes or anything runs it.
        std::ofstream(folder + "/" + name) << "#!/bin/sh\n" << body << "\n";
        // An explicit chmod gives the exact mode whatever the umask is; 0644 makes a file that
        // must not count as a Shortcut.
        chmod((folder + "/" + name).c_str(), executable ? 0755 : 0644);
    }
    // A missing file reads as an empty string, so tests that care about the difference check
    // fs::exists.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testsupport::TempDir data, work;
    // Initialized from data, so it must stay declared after it.
    const std::string folder = data.path() + "/ai.vesk.zuroru/Shortcuts";
};

TEST_F(ShortcutsRunnerTest, ListsExecutableFilesByName) {
    // An empty folder is a success with no output, not an error.
    EXPECT_EQ(shortcuts({"list"}), (adapters::Proc::Result{0, "", ""}));
    script("b.sh", "true");
    script("Alpha Beta", "true");
    script(".hidden", "true");
    script("notes.txt", "true", false);
    fs::create_directories(folder + "/folder");
    // Left out are the hidden file, the file without execute permission and the directory,
    // although a directory normally carries execute bits as well.
    EXPECT_EQ(shortcuts({"list"}), (adapters::Proc::Result{0, "Alpha Beta\nb.sh", ""}));
}

TEST_F(ShortcutsRunnerTest, RunsWithInputAndWritesOutputOnlyWhenThereIsSome) {
    script("Echo", "printf 'got: '; cat");
    script("Quiet", "echo 'to the log' >&2");
    script("Fails", "echo partial; echo broken >&2; exit 3");
    std::ofstream(work / "in.txt") << "héllo";

    // The Shortcut's output goes to the file and not to the runner's own standard output, which
    // stays empty. The options are given output first to show that the order is free.
    EXPECT_EQ(
        shortcuts({"run", "Echo", "--output-path", work / "out", "--input-path", work / "in.txt"}),
        (adapters::Proc::Result{0, "", ""}));
    EXPECT_EQ(read(work / "out"), "got: héllo");

    EXPECT_EQ(shortcuts({"run", "Echo", "--output-path", work / "out2"}).code, 0);
    EXPECT_EQ(read(work / "out2"), "got: ");  // standard input is empty without an input file

    // Text on standard error is passed through and does not count as output, so no file is
    // created.
    EXPECT_EQ(shortcuts({"run", "Quiet", "--output-path", work / "none"}),
              (adapters::Proc::Result{0, "", "to the log"}));
    EXPECT_FALSE(fs::exists(work / "none"));

    // A failing Shortcut hands on its own exit code, and what it printed before failing is still
    // written, final newline included.
    EXPECT_EQ(shortcuts({"run", "Fails", "--output-path", work / "f"}),
              (adapters::Proc::Result{3, "", "broken"}));
    EXPECT_EQ(read(work / "f"), "partial\n");
}

TEST_F(ShortcutsRunnerTest, RefusesNamesOutsideTheFolderAndBadUsage) {
    script("Ok", "echo ok");
    script(".hidden", "echo hidden");
    // From the Shortcuts folder, ../evil/x leads to this real, executable file, so the refusal
    // must come from the name and not from a missing file.
    fs::create_directories(data / "ai.vesk.zuroru/evil");
    std::ofstream(data / "ai.vesk.zuroru/evil/x") << "#!/bin/sh\necho pwned\n";
    chmod((data / "ai.vesk.zuroru/evil/x").c_str(), 0755);
    // Code 2 stands for a malformed name or bad usage, code 1 for a well-formed name that matches
    // no Shortcut. An empty err means the message is not compared.
    struct Case {
        std::vector<std::string> args;
        adapters::Proc::Result expected;
    } cases[] = {
        {{"run", "../evil/x", "--output-path", work / "o"},
         {2, "", "not a Shortcut name: ../evil/x"}},
        {{"run", "..", "--output-path", work / "o"}, {2, "", "not a Shortcut name: .."}},
        {{"run", "Nope", "--output-path", work / "o"}, {1, "", "no Shortcut named Nope"}},
        {{"run", ".hidden", "--output-path", work / "o"}, {1, "", "no Shortcut named .hidden"}},
        {{"run", "Ok"}, {2, "", ""}},
        {{"run", "Ok", "--output-path"}, {2, "", ""}},
        {{"run", "Ok", "--output-path", work / "o", "--shell", "x"}, {2, "", ""}},
        {{"lists"}, {2, "", ""}},
    };
    for (const auto& c : cases) {
        auto r = shortcuts(c.args);
        // The one-word case {"lists"} has no second argument, hence the size check before naming
        // it.
        EXPECT_EQ(r.code, c.expected.code)
            << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        if (!c.expected.err.empty()) {
            EXPECT_EQ(r.err, c.expected.err);
        }
    }
    // Every case that names an output path uses this one, so a single check shows that none of
    // them wrote anything.
    EXPECT_FALSE(fs::exists(work / "o"));
}

TEST_F(ShortcutsRunnerTest, TimeOutEndsTheShortcutAndLeavesNoFiles) {
    // The Shortcut leaves a mark once it runs: the time-out (seconds, so a loaded machine has
    // started it by then) ends the Shortcut itself, not a runner still starting.
    const std::string mark = data / "started";
    script("Slow", "touch '" + mark + "'; echo started; sleep 60; echo never");
    script("Killed", "kill -9 $$");
    auto start = std::chrono::steady_clock::now();
    // Five seconds replace the default of 30. Code 15 is SIGTERM's number: an end by signal is
    // reported as the signal.
    auto r = shortcuts({"run", "Slow", "--output-path", work / "slow"}, 5);
    EXPECT_EQ(r.code, 15);
    EXPECT_TRUE(fs::exists(mark));
    // Far below the script's 60-second sleep, so the call cannot have waited for the sleep to
    // finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Here the script kills itself with SIGKILL, and the runner reports that signal's number, 9,
    // in the same way.
    EXPECT_EQ(shortcuts({"run", "Killed", "--output-path", work / "k"}).code, 9);
    // The mark file lives in data, not in work, so it does not disturb this check.
    EXPECT_TRUE(work.list().empty());  // neither output nor partial files
}

// The agent's actions against the real runner (its path mapped to the build's runner).
class MappedRunner : public platform::ProcessRunner {
  public:
    explicit MappedRunner(std::string data) : data_(std::move(data)) {}
    platform::ProcessResult run(const std::string& path, const std::vector<std::string>& args,
                                double timeout, std::stop_token stop) override {
        // The installed path is only checked, then replaced by the build's runner. Arguments,
        // time-out and stop token pass through unchanged.
        EXPECT_EQ(path, DeviceTools::installedShortcutsTool());
        std::vector<std::string> full = {"XDG_DATA_HOME=" + data_, runner};
        full.insert(full.end(), args.begin(), args.end());
        return adapters::Proc::run("/usr/bin/env", full, timeout, stop);
    }

  private:
    std::string data_;
};

TEST_F(ShortcutsRunnerTest, AgentActionsReadTheRunnersOutput) {
    MappedRunner mapped(data.path());
    fakes::FakeImageDecoder images;
    DeviceTools tools(mapped, images,
                      {DeviceTools::installedShortcutsTool(), work.path(), "Vesk Test"});
    script("Upper", "tr a-z A-Z");
    // The doubled backslashes leave the octal escapes to the shell's printf: \211 becomes the byte
    // 0x89, and the two \000 end the output with zero bytes, ten bytes in all.
    script("Image", "printf '\\211PNG\\r\\n\\032\\n\\000\\000'");
    script("Silent", "true");

    EXPECT_EQ(tools.shortcuts(), Outcome::success("Image\nSilent\nUpper"));
    EXPECT_EQ(tools.shortcut({{"name", "Upper"}, {"input", "abc"}}), Outcome::success("ABC"));
    // A number as input reaches the Shortcut as its text, and tr leaves the digit alone.
    EXPECT_EQ(tools.shortcut({{"name", "Upper"}, {"input", 3}}), Outcome::success("3"));
    EXPECT_EQ(tools.shortcut({{"name", "Silent"}}), Outcome::success("shortcut ran (no output)"));
    // The length 10 is spelled out because a string built from the literal alone would stop at the
    // first zero byte.
    EXPECT_EQ(tools.shortcut({{"name", "Image"}}),
              Outcome::withAttachment("shortcut output: 10 bytes",
                                      std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                                      "application/octet-stream"));
    // The failure text joins the runner's exit code with what it wrote to standard error, so
    // changing the runner's wording changes this message too.
    EXPECT_EQ(tools.shortcut({{"name", "Missing"}}),
              Outcome::failure("shortcuts exited 1: no Shortcut named Missing"));
}

}  // namespace
