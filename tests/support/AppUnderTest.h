#pragma once
// The real application for a gui test: its own HOME, a bundle pointing at the test's stand-in
// service and a unique application id (so several instances of the tests never meet), plus
// ways to look at its windows and to launch it again.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DevService.h"
#include "support/TestHome.h"

namespace zuroru {

namespace testsupport {

class AppUnderTest {
  public:
    explicit AppUnderTest(DevService& service, nlohmann::json bundleOverrides = {});

    const std::string& appID() const { return appID_; }
    const TestHome& home() const { return home_; }
    std::map<std::string, std::optional<std::string>> env() const;

    // Starts the application (once), with `extraEnv` added to env().
    ChildProcess& start(const std::map<std::string, std::optional<std::string>>& extraEnv = {});
    ChildProcess& process() { return *process_; }
    // Stops the running application (as at quit), so that start() starts it again on the same
    // HOME, keyring and preferences.
    void stop() {
        if (process_) process_->stop();
        process_.reset();
    }

    // Runs another launch of the executable with these arguments and waits for its end.
    struct Run {
        int exitCode = -1;
        std::string out, err;
    };
    Run runCommand(const std::vector<std::string>& args,
                   std::chrono::milliseconds deadline = std::chrono::seconds(60));

    // The X window id of the application's visible window titled `title`, or empty.
    std::string visibleWindow(const std::string& title) const;
    // Closes a window the way the close button does (through the window manager).
    void closeWindow(const std::string& windowID) const;

    // Stores a session token where this application looks for it (the user's secret service,
    // through the standard tool); returns the tool's output when it failed, else "".
    std::string storeToken(const std::string& token) const;

    // The preferences file of this application (JSON), or null when none was written.
    nlohmann::json preferences() const;
    // Writes the preferences file as an earlier run left it (call before start()).
    void writePreferences(const nlohmann::json& preferences) const;

  private:
    DevService& service_;
    TestHome home_;
    std::string appID_;
    std::string bundlePath_;
    std::unique_ptr<ChildProcess> process_;
};

// True inside the private desktop session the test script starts (a display and a session bus).
inline bool haveDisplay() {
    return std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS");
}

// The ids of the windows `xdotool search` finds with these criteria (none: an empty list). A
// window that closes while xdotool walks the tree makes it fail with BadWindow; that search is
// made again (a few times), so only a tool that keeps failing fails the test.
std::vector<std::string> searchWindows(const std::vector<std::string>& criteria);

// The title of window `id`, or absent when the window has gone (xdotool fails with BadWindow);
// any other failure of the tool fails the test.
std::optional<std::string> windowName(const std::string& id);

// The X window id of the active window (decimal, as xdotool writes ids), or empty while none
// is active. (xdotool getactivewindow fails then, like it fails when it breaks.)
std::string activeWindow();

// The window with the X keyboard focus (decimal): the top-level window holding the focused
// one. Unlike the active window, it follows a focus lent without the window manager.
std::string inputFocus();

}  // namespace testsupport

}  // namespace zuroru
