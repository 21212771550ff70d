/*
 * Runs the application with a home and bundle of its own and looks at it from outside through
 * command-line tools. The constructor fixes the id and bundle path, and env() passes the bundle to
 * both the lasting process of start() and the short ones of runCommand(), which therefore share
 * one home. Preferences and the stored token are found by the id, windows by the process id. The
 * free functions wrap xdotool and xprop and keep an empty answer apart from a tool that failed.
 */
#include "support/AppUnderTest.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Artifacts.h"
#include "support/Files.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

namespace zuroru {

namespace testsupport {
AppUnderTest::AppUnderTest(DevService& service, nlohmann::json bundleOverrides)
    : service_(service) {
    // The process id separates test processes and the counter separates instances within one:
    // process 4711 gives ids ending in test4711n0, then test4711n1.
    static std::atomic<int> counter{0};
    appID_ = "ai.vesk.zuroru.test" + std::to_string(getpid()) + "n" + std::to_string(counter++);
    nlohmann::json overrides = {{"CFBundleIdentifier", appID_}};
    // The default argument is a null value, on which update() would throw, so only an object is
    // merged. Its keys win over the generated ones.
    if (bundleOverrides.is_object()) overrides.update(bundleOverrides);
    bundlePath_ = service_.writeBundle(home_ / "bundle.json", overrides);
}

std::map<std::string, std::optional<std::string>> AppUnderTest::env() const {
    auto e = home_.env();
    e["ZURORU_BUNDLE_FILE"] = bundlePath_;
    // The memory backend keeps GSettings changes inside the process, so a test leaves the stored
    // settings of the user alone.
    e["GSETTINGS_BACKEND"] = "memory";
    return e;
}

ChildProcess& AppUnderTest::start(
    const std::map<std::string, std::optional<std::string>>& extraEnv) {
    // While a process object is held, a further call returns it and ignores extraEnv, even if the
    // program has ended by itself; stop() clears it for a new start.
    if (!process_) {
        auto environment = env();
        for (const auto& [name, value] : extraEnv) environment[name] = value;
        process_ = std::make_unique<ChildProcess>(
            ChildSpec{{buildDir() + "/zuroru"}, environment, "", ""});
    }
    return *process_;
}

AppUnderTest::Run AppUnderTest::runCommand(const std::vector<std::string>& args,
                                           std::chrono::milliseconds deadline) {
    static std::atomic<int> runs{0};
    std::string errPath = home_ / ("run-" + std::to_string(runs++) + ".err");
    // ChildProcess joins both output streams in one log, so the shell sends stderr to a file of
    // its own. "$0" is the program and "$@" the arguments appended below; exec keeps the process
    // id, so the exit code and signals are the application's own.
    ChildSpec spec{
        {"sh", "-c", "exec \"$0\" \"$@\" 2>\"$ZURORU_TEST_ERR\"", buildDir() + "/zuroru"},
        env(),
        "",
        ""};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env["ZURORU_TEST_ERR"] = errPath;
    ChildProcess child(spec);
    Run run;
    auto code = child.waitExit(deadline);
    // -1 marks a run that passed its deadline; it is stopped before its output is read.
    run.exitCode = code ? *code : -1;
    if (!code) child.stop();
    run.out = child.output();
    run.err = readFile(errPath);
    return run;
}

// The title becomes part of xdotool's regular expression, so characters that are special there
// keep that meaning.
std::string AppUnderTest::visibleWindow(const std::string& title) const {
    if (!process_) return "";
    // Only this instance's windows: match its process id.
    // "--all": every criterion must hold (xdotool's default is any of them).
    auto ids = searchWindows({"--all", "--onlyvisible", "--pid", std::to_string(process_->pid()),
                              "--name", "^" + title + "$"});
    return ids.empty() ? "" : ids.front();
}

void AppUnderTest::closeWindow(const std::string& windowID) const {
    commandOutput({"wmctrl", "-i", "-c", windowID});
}

std::string AppUnderTest::storeToken(const std::string& token) const {
    // The token reaches secret-tool on stdin, and printf %s adds no newline that would become part
    // of the secret. The two variables are added to the inherited environment, so the tool talks
    // to the same session bus.
    ChildProcess child(ChildSpec{{"sh", "-c",
                                  "printf %s \"$TOKEN\" | secret-tool store --label=test "
                                  "service \"$SERVICE\" account vesk_session"},
                                 {{"TOKEN", token}, {"SERVICE", appID_ + ".app.session"}},
                                 "",
                                 ""});
    auto code = child.waitExit(std::chrono::seconds(30));
    // After a timeout the code is absent, which is not equal to 0 and so counts as a failure too.
    return code == 0 ? "" : "secret-tool failed: " + child.output();
}

std::vector<std::string> searchWindows(const std::vector<std::string>& criteria) {
    std::vector<std::string> argv = {"xdotool", "search"};
    argv.insert(argv.end(), criteria.begin(), criteria.end());
    for (int attempt = 1;; ++attempt) {
        const ToolRun run = runTool(argv);
        // xdotool also exits with 1 when nothing matched; without an error text that is an empty
        // result.
        if (run.exitCode == 0 || (run.exitCode == 1 && run.err.empty())) {
            std::vector<std::string> ids;
            std::istringstream lines(run.out);
            for (std::string id; std::getline(lines, id);)
                if (!id.empty()) ids.push_back(id);
            return ids;
        }
        // The first two BadWindow failures lead to a new search; the third, or any other error,
        // ends the loop.
        if (attempt == 3 || run.err.find("BadWindow") == std::string::npos)
            return {commandOutput(argv)};  // fails the test with the tool's own words
    }
}

std::optional<std::string> windowName(const std::string& id) {
    const std::vector<std::string> argv = {"xdotool", "getwindowname", id};
    const ToolRun run = runTool(argv);
    if (run.exitCode == 0) {
        std::string name = run.out;
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    if (run.err.find("BadWindow") != std::string::npos) return std::nullopt;
    return commandOutput(argv);  // fails the test with the tool's own words
}

std::string activeWindow() {
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1200007"; 0x0 while none is active, and
    // "_NET_ACTIVE_WINDOW:  not found." until a window was first active.
    const std::string out = commandOutput({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    if (out == "_NET_ACTIVE_WINDOW:  not found.") return "";
    const auto at = out.find("# 0x");
    if (at == std::string::npos) throw ToolFailure("xprop: no active window property in: " + out);
    // Skipping the four characters "# 0x" leaves "1200007", which is read as hexadecimal and
    // returned as "18874375", the form in which xdotool writes ids.
    const unsigned long id = std::stoul(out.substr(at + 4), nullptr, 16);
    return id == 0 ? "" : std::to_string(id);
}

std::string inputFocus() {
    return commandOutput({"xdotool", "getwindowfocus"});
}

nlohmann::json AppUnderTest::preferences() const {
    std::ifstream in(home_ / (".config/" + appID_ + "/preferences.json"));
    if (!in) return nullptr;
    // Parsing without exceptions turns a damaged or half-written file into a discarded value,
    // which is reported as null like a missing file.
    auto j = nlohmann::json::parse(in, nullptr, false);
    return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

void AppUnderTest::writePreferences(const nlohmann::json& preferences) const {
    const std::string dir = home_ / (".config/" + appID_);
    std::filesystem::create_directories(dir);
    std::ofstream out(dir + "/preferences.json", std::ios::trunc);
    out << preferences.dump();
    // A buffered write may fail only when it is flushed, so the check comes after that.
    if (!out.flush()) throw std::runtime_error("cannot write the preferences in " + dir);
}

}  // namespace testsupport

}  // namespace zuroru
