#pragma once
// The real application with the stand-in's page loaded and signed in, the page's in-page
// desktop driven through the stand-in's page driver, and an app library of desktop files. The
// apps a test starts name their windows "ZuroRU-..."; they are ended after each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/AppUnderTest.h"
#include "support/DevService.h"
#include "support/PageDriver.h"
#include "support/Tool.h"

namespace zuroru::testsupport {

class InPageDesktopTest : public testing::Test {
  protected:
    using json = nlohmann::json;

    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "needs the headless session of scripts/test";
        std::filesystem::create_directories(library());
    }
    void TearDown() override {
        if (HasFailure() && started) std::cerr << app.process().output();
        // Closing their connection to the display ends them, with or without a process id.
        // A window may have gone by itself since the search: its kill may fail.
        for (const auto& id : searchWindows({"--name", "^ZuroRU-"}))
            runTool({"xdotool", "windowkill", id});
    }

    std::string library() const { return app.home() / ".local/share/Vesk AI/Apps"; }
    // A library app; `allowed`: the person allowed the page to see and use it in an earlier run.
    void addApp(const std::string& id, const std::string& name, const std::string& exec,
                bool allowed = true) {
        std::ofstream(library() + "/" + id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
        if (allowed) grants[id] = {{"see", true}, {"use", true}, {"name", name}};
    }
    // Signs in and starts the application; returns once the page's driver is ready.
    void startApp() {
        if (!grants.empty())
            app.writePreferences({{"vesk.desktopApps.grants", {{"dict", grants}}}});
        ASSERT_EQ(app.storeToken(service.newToken()), "");
        app.start();
        started = true;
        waitEvent("driver-ready");
    }

    json waitEvent(const std::string& name,
                   const std::function<bool(const json&)>& match = nullptr) {
        json found = page.waitEvent(name, match);
        EXPECT_FALSE(found.is_null()) << "the page never reported " << name;
        return found;
    }
    json command(const json& cmd) { return page.command(cmd); }
    json fetchRoute(const std::string& path, bool bare = false) {
        return command({{"action", "macFetch"}, {"path", path}, {"bare", bare}});
    }

    DevService service;
    AppUnderTest app{service};
    PageDriver page{service};
    bool started = false;
    json grants = json::object();
};

}  // namespace zuroru::testsupport
