// The person's consent in the real application: the page's request for an app nobody allowed
// goes to the service and brings up our dialog; after the person's Allow the next request is
// answered, while "Don't Allow" and closing the dialog leave the app out of the page's reach.
// The dialog is answered through the accessibility bus and the window manager, as a person
// would.
#include <gtest/gtest.h>

#include "gui/InPageDesktop.h"
#include "support/AccessibleText.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class MacAppConsentGuiTest : public InPageDesktopTest {
  protected:
    void SetUp() override {
        InPageDesktopTest::SetUp();
        if (IsSkipped()) return;
        for (const char* id : {"zallow", "zdeny", "zclose"})
            addApp(id, std::string("Terminal ") + id, "xterm -title ZuroRU-" + std::string(id),
                   false);
        startApp();
    }
};

TEST_F(MacAppConsentGuiTest, TheDialogsThreeAnswers) {
    enum class Answer { allow, decline, close };
    struct Case {
        const char* app;
        Answer answer;
    };
    const Case cases[] = {
        {"zallow", Answer::allow}, {"zdeny", Answer::decline}, {"zclose", Answer::close}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        const std::string route = std::string("/macapp?do=frame&app=") + c.app;
        json before = fetchRoute(route);
        EXPECT_TRUE(before["local"].is_null()) << before.dump();
        EXPECT_EQ(before["body"]["served_by"], "service");

        // The window's title as a search pattern: its "?" taken as itself.
        const std::string title = std::string("Let Vesk AI see and use Terminal ") + c.app + "[?]";
        std::string dialog;
        ASSERT_TRUE(waitFor([&] { return !(dialog = app.visibleWindow(title)).empty(); }, 30s))
            << "the consent question never came up";
        const pid_t pid = app.process().pid();
        if (c.answer == Answer::allow)
            ASSERT_TRUE(waitFor([&] { return pressNamed(pid, "Allow"); }, 30s));
        else if (c.answer == Answer::decline)
            ASSERT_TRUE(waitFor([&] { return pressNamed(pid, "Don't Allow"); }, 30s));
        else
            app.closeWindow(dialog);
        ASSERT_TRUE(waitFor([&] { return app.visibleWindow(title).empty(); }, 30s));

        json after = fetchRoute(route);
        if (c.answer == Answer::allow) {
            EXPECT_EQ(after["local"], "1") << after.dump();
            EXPECT_EQ(after["body"]["state"], "not_running");
        } else {
            EXPECT_TRUE(after["local"].is_null()) << after.dump();
        }
    }

    // Only the allowed app was written down, and the page's status says some app is allowed.
    ASSERT_TRUE(waitFor([&] {
        json grants = app.preferences()["vesk.desktopApps.grants"]["dict"];
        return grants.is_object() && grants.contains("zallow");
    }));
    json grants = app.preferences()["vesk.desktopApps.grants"]["dict"];
    EXPECT_EQ(grants.size(), 1u) << grants.dump();
    EXPECT_EQ(grants["zallow"]["use"], true);
    json status = command({{"action", "macPost"}, {"body", {{"type", "status"}}}});
    EXPECT_EQ(status["reply"]["screen_recording"], true) << status.dump();

    // The settings list the allowed app, and taking it back puts it out of reach again.
    const pid_t pid = app.process().pid();
    ASSERT_TRUE(waitFor([&] { return pressNamed(pid, "Settings…"); }, 30s));
    ASSERT_TRUE(waitFor([&] { return !app.visibleWindow("Vesk AI Settings").empty(); }, 30s));
    ASSERT_TRUE(waitFor([&] { return showsText(pid, "Terminal zallow (see and use)"); }, 30s));
    ASSERT_TRUE(pressNamed(pid, "Remove"));
    ASSERT_TRUE(waitFor([&] {
        json left = app.preferences()["vesk.desktopApps.grants"]["dict"];
        return left.is_object() && left.empty();
    }));
    EXPECT_TRUE(waitFor([&] { return showsText(pid, "None yet."); }, 30s));
    EXPECT_TRUE(fetchRoute("/macapp?do=frame&app=zallow")["local"].is_null());
}

}  // namespace
