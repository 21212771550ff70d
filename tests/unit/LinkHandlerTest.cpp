#include <gtest/gtest.h>

#include "app/LinkHandler.h"
#include "app/LinkRoute.h"
#include "fakes/FakePlatform.h"

using namespace zuroru;
using R = LinkRoute;

TEST(LinkRoute, Table) {
    struct Case {
        std::string link;
        R::Action action;
    };
    std::string long200 = "a" + std::string(199, 'b');
    std::vector<Case> cases = {
        {"zuroru://ask?q=two%20words&send=1", R::Ask{"two words", true}},
        {"zuroru://ask", R::Ask{std::nullopt, false}},
        {"zuroru://ask?q", R::Ask{std::nullopt, false}},
        {"zuroru://ask?q=", R::Ask{"", false}},
        {"zuroru://ask?q=first&q=second", R::Ask{"first", false}},
        {"zuroru://ask?Q=upper", R::Ask{std::nullopt, false}},
        {"zuroru://ask?q=a+b%2Bc", R::Ask{"a+b+c", false}},
        {"zuroru://ask?q=%E2%9C%93", R::Ask{"✓", false}},
        {"zuroru://ask?q=bad%zz&send", R::Ask{"bad%zz", true}},  // a stray "%" stays as typed
        {"zuroru://ASK?q=x", R::SignIn{}},                       // hosts are exact
        {"zuroru://macapp?slug=notes", R::MacApp{"notes", "notes"}},
        {"zuroru://macapp?slug=notes&name=My%20Notes", R::MacApp{"notes", "My Notes"}},
        {"zuroru://macapp?slug=a/b", R::Drop{}},
        {"zuroru://macapp?slug=.hidden", R::Drop{}},
        {"zuroru://macapp?slug=", R::Drop{}},
        {"zuroru://macapp", R::Drop{}},
        {"zuroru://macapp?slug=" + long200, R::MacApp{long200, long200}},
        {"zuroru://macapp?slug=" + long200 + "c", R::Drop{}},
        {"zuroru://macapp-probe", R::MacAppProbe{"org.gnome.Calculator"}},
        {"zuroru://macapp-probe?app", R::MacAppProbe{"org.gnome.Calculator"}},
        {"zuroru://macapp-probe?app=org.gnome.Calculator", R::MacAppProbe{"org.gnome.Calculator"}},
        {"zuroru://macapp-probe?app=-x", R::Drop{}},
        {"zuroru://menu", R::Menu{}},
        {"zuroru://setup?code=ABCD1234", R::SignIn{}},
        {"zuroru:auth?state=s", R::SignIn{}},
        {"not a link", R::SignIn{}},
    };
    for (const auto& c : cases) EXPECT_EQ(R::route(c.link), c.action) << c.link;
}

namespace {

struct LinkHandlerTest : testing::Test {
    fakes::FakePlatform platform;
    std::vector<std::string> calls;
    LinkHandler handler{
        {[this](const std::optional<std::string>& q) { calls.push_back("ask " + q.value_or("-")); },
         [this] { calls.push_back("window"); },
         [this](const std::string& n, const std::string& t) { calls.push_back(n + "|" + t); },
         [this](const std::string& app) { calls.push_back("probe " + app); },
         [this] { calls.push_back("menu"); },
         [this](const std::string& link) { calls.push_back("signin " + link); },
         [this](const std::string& line) { calls.push_back("log " + line); }},
        platform.mainQueue};
};

}  // namespace

TEST_F(LinkHandlerTest, SeveralLinksInOrderWindowOnceAtTheEnd) {
    handler.open({"zuroru://ask?q=hi&send=yes", "zuroru://auth?state=1", "zuroru://setup?c=2",
                  "zuroru://macapp?slug=notes", "zuroru://macapp?slug=../x"});
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "log ignored send= on a veskai://ask link (prefill only)", "ask hi",
                         "signin zuroru://auth?state=1", "signin zuroru://setup?c=2", "window",
                         "mac-notes|notes", "window"}));
}

TEST_F(LinkHandlerTest, MenuOpensAfterItsDelay) {
    handler.open({"zuroru://menu"});
    platform.mainQueue.drain();
    EXPECT_TRUE(calls.empty());
    platform.mainQueue.runNextDelayed();
    EXPECT_EQ(calls, std::vector<std::string>{"menu"});
}

#include "app/SelectionService.h"

TEST(SelectionService, OnlyThePrimarySelectionTrimmedElseNothingSelected) {
    fakes::FakePlatform platform;
    fakes::FakeClipboard primary;
    std::vector<std::string> asked;
    SelectionService service(primary, platform.mainQueue,
                             [&](const std::string& t) { asked.push_back(t); });
    std::vector<std::optional<std::string>> results;
    auto record = [&](const std::optional<std::string>& e) { results.push_back(e); };

    primary.text = "\n\n  selected words \n";
    service.sendToVesk(record);
    EXPECT_TRUE(asked.empty());  // deferred to the main queue
    platform.mainQueue.drain();
    EXPECT_EQ(asked, std::vector<std::string>{"selected words"});

    // White space only, or no text at all: nothing is sent, whatever the clipboard holds
    // (the service never reads it).
    for (std::optional<std::string> selection :
         {std::optional<std::string>(" \n\t "), std::optional<std::string>()}) {
        primary.text = selection;
        service.sendToVesk(record);
        platform.mainQueue.drain();
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(results, (std::vector<std::optional<std::string>>{
                           std::nullopt, std::string("No text was selected."),
                           std::string("No text was selected.")}));
}
