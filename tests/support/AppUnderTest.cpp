#include "support/AppUnderTest.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Artifacts.h"
#include "support/Files.h"
#include "support/WaitFor.h"

namespace zuroru {

namespace testsupport {
namespace {

std::string trimNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

AppUnderTest::AppUnderTest(DevService& service, nlohmann::json bundleOverrides)
    : service_(service) {
    static std::atomic<int> counter{0};
    appID_ = "ai.vesk.zuroru.test" + std::to_string(getpid()) + "n" + std::to_string(counter++);
    nlohmann::json overrides = {{"CFBundleIdentifier", appID_}};
    if (bundleOverrides.is_object()) overrides.update(bundleOverrides);
    bundlePath_ = service_.writeBundle(home_ / "bundle.json", overrides);
}

std::map<std::string, std::optional<std::string>> AppUnderTest::env() const {
    auto e = home_.env();
    e["ZURORU_BUNDLE_FILE"] = bundlePath_;
    e["GSETTINGS_BACKEND"] = "memory";
    return e;
}

ChildProcess& AppUnderTest::start(
    const std::map<std::string, std::optional<std::string>>& extraEnv) {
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
    run.exitCode = code ? *code : -1;
    if (!code) child.stop();
    run.out = child.output();
    run.err = readFile(errPath);
    return run;
}

std::string AppUnderTest::visibleWindow(const std::string& title) const {
    if (!process_) return "";
    // Only this instance's windows: match its process id.
    // "--all": every criterion must hold (xdotool's default is any of them).
    std::string ids = commandOutput({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                     std::to_string(process_->pid()), "--name", "^" + title + "$"});
    std::istringstream lines(ids);
    std::string first;
    std::getline(lines, first);
    return first;
}

void AppUnderTest::closeWindow(const std::string& windowID) const {
    commandOutput({"wmctrl", "-i", "-c", windowID});
}

std::string AppUnderTest::storeToken(const std::string& token) const {
    ChildProcess child(ChildSpec{{"sh", "-c",
                                  "printf %s \"$TOKEN\" | secret-tool store --label=test "
                                  "service \"$SERVICE\" account vesk_session"},
                                 {{"TOKEN", token}, {"SERVICE", appID_ + ".app.session"}},
                                 "",
                                 ""});
    auto code = child.waitExit(std::chrono::seconds(30));
    return code == 0 ? "" : "secret-tool failed: " + child.output();
}

nlohmann::json AppUnderTest::preferences() const {
    std::ifstream in(home_ / (".config/" + appID_ + "/preferences.json"));
    if (!in) return nullptr;
    auto j = nlohmann::json::parse(in, nullptr, false);
    return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

void AppUnderTest::writePreferences(const nlohmann::json& preferences) const {
    const std::string dir = home_ / (".config/" + appID_);
    std::filesystem::create_directories(dir);
    std::ofstream out(dir + "/preferences.json", std::ios::trunc);
    out << preferences.dump();
    if (!out.flush()) throw std::runtime_error("cannot write the preferences in " + dir);
}

std::string commandOutput(const std::vector<std::string>& argv) {
    ChildProcess child(ChildSpec{argv, {}, "", ""});
    child.waitExit(std::chrono::seconds(30));
    return trimNewline(child.output());
}

}  // namespace testsupport

}  // namespace zuroru
