// The gate, the dispatcher, labels, log lines, read notices and the simple actions.
#include <gtest/gtest.h>

#include <fstream>

#include "DeviceTestSupport.h"
#include "base/Uuid.h"
#include "device/DeviceAgent.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace zuroru;

namespace {

using nlohmann::json;

const std::vector<std::string> allKinds = {
    "notify",   "shortcut",  "shortcuts",  "clipboard_get", "clipboard_set", "frontmost",
    "open_url", "read_file", "screenshot", "ask",           "reboot",        ""};

class DeviceCommandsTest : public devicetest::DeviceTest {
  protected:
    json execute(const std::string& kind, json args = json::object(), json id = "c1") {
        return commands->execute({{"id", id}, {"kind", kind}, {"args", args}});
    }
    std::pair<std::string, bool> lastLog() {
        auto lines = logLines();
        return lines.empty() ? std::pair<std::string, bool>{"", true} : lines.front();
    }
    std::vector<platform::UserNotification> notices() {
        fake.mainQueue.drain();
        return fake.notifier.delivered;
    }
    fakes::FakeDevice& device() { return fake.device; }
};

TEST_F(DeviceCommandsTest, ActingOffRefusesEveryKindWithoutDoingAnything) {
    allowActing(false);
    device().clipboard.text = "secret";
    device().ownerPrompt.reply = platform::OwnerReply{platform::OwnerReply::Kind::sent, "x"};
    const std::string message =
        "\"Allow Vesk to act on this computer\" is off (the default on a new install); the person "
        "can "
        "turn it on in the Vesk Test menu or Settings.";
    json args = {{"text", "t"},
                 {"url", "https://example.com/"},
                 {"path", "/etc/hostname"},
                 {"name", "S"},
                 {"title", "T"}};
    for (const auto& kind : allKinds) {
        json result = execute(kind, args);
        EXPECT_EQ(result, json({{"id", "c1"}, {"ok", false}, {"output", ""}, {"error", message}}))
            << kind;
        EXPECT_EQ(lastLog(),
                  std::make_pair("Refused: " + commands->describe(kind, args) + " (acting is off)",
                                 false))
            << kind;
    }
    EXPECT_EQ(logLines().size(), allKinds.size());
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(device().clipboard.reads + device().clipboard.writes, 0);
    EXPECT_TRUE(device().workspace.opened.empty());
    EXPECT_TRUE(device().processes.recorded().empty());
    EXPECT_TRUE(device().ownerPrompt.asked.empty());
}

TEST_F(DeviceCommandsTest, SwitchIsReadAfreshForEveryCommand) {
    allowActing(false);
    EXPECT_EQ(execute("notify")["ok"], false);
    allowActing(true);
    EXPECT_EQ(execute("notify")["ok"], true);
    fake.preferences.set(VeskState::allowKey, std::string("yes"));  // not a boolean: off
    EXPECT_EQ(execute("notify")["ok"], false);
}

TEST_F(DeviceCommandsTest, Labels) {
    struct Case {
        std::string kind;
        json args;
        std::string label;
    } cases[] = {
        {"notify", {}, "Vesk sent you a notification"},
        {"shortcut", {{"name", "Resize"}}, "Vesk ran the shortcut \u201cResize\u201d"},
        {"shortcut", {{"name", 3}}, "Vesk ran the shortcut \u201c?\u201d"},
        {"clipboard_get", {}, "Vesk read your clipboard"},
        {"clipboard_set", {}, "Vesk set your clipboard"},
        {"frontmost", {}, "Vesk checked which app is in front"},
        {"open_url", {{"url", "https://Example.com:8443/a?b"}}, "Vesk opened Example.com"},
        {"open_url", {{"url", "mailto:a@b.c"}}, "Vesk opened a link"},
        {"open_url", {{"url", "not a url"}}, "Vesk opened a link"},
        {"open_url", {{"url", 5}}, "Vesk opened a link"},
        {"open_url", {}, "Vesk opened a link"},
        {"read_file", {{"path", "~/a.txt"}}, "Vesk read ~/a.txt"},
        {"read_file", {{"path", false}}, "Vesk read a file"},
        {"screenshot", {}, "Vesk took a screenshot"},
        {"shortcuts", {}, "Vesk listed your Shortcuts"},
        {"ask", {{"text", "?"}}, "Vesk asked you a question"},
        {"Notify", {}, "Vesk asked for \u201cNotify\u201d"},
        {"", {}, "Vesk asked for \u201c\u201d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commands->describe(c.kind, c.args.is_null() ? json::object() : c.args), c.label)
            << c.kind << " " << c.args;
}

TEST_F(DeviceCommandsTest, CommandMembersOfTheWrongTypeReadAsEmpty) {
    json result = commands->execute({{"id", 7}, {"kind", 3}, {"args", "x"}});
    EXPECT_EQ(result["id"], "7");
    EXPECT_EQ(result["error"], "unknown command kind ");
    EXPECT_EQ(commands->execute({{"kind", "notify"}})["id"], "");
    EXPECT_EQ(commands->execute({{"id", 2.5}, {"kind", "notify"}})["id"], "2.5");
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk sent you a notification"), true));
}

TEST_F(DeviceCommandsTest, UnknownKindIsLoggedAsFailed) {
    json result = execute("reboot");
    EXPECT_EQ(result, json({{"id", "c1"},
                            {"ok", false},
                            {"output", ""},
                            {"error", "unknown command kind reboot"}}));
    EXPECT_EQ(lastLog(),
              std::make_pair(std::string("Vesk asked for \u201creboot\u201d \u2014 failed: unknown "
                                         "command kind reboot"),
                             false));
}

TEST_F(DeviceCommandsTest, Notify) {
    EXPECT_EQ(execute("notify"),
              json({{"id", "c1"}, {"ok", true}, {"output", "notification posted"}}));
    execute("notify", {{"title", "Hi"}, {"body", "there"}});
    auto n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].title, "Vesk");
    EXPECT_EQ(n[0].body, "");
    EXPECT_TRUE(n[0].sound);
    EXPECT_TRUE(base::isUuid(n[0].identifier));
    EXPECT_EQ(n[1].title, "Hi");
    EXPECT_EQ(n[1].body, "there");
    EXPECT_NE(n[0].identifier, n[1].identifier);
}

TEST_F(DeviceCommandsTest, ClipboardSetCountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::string output;
    } cases[] = {
        {"h\u00e9llo", "clipboard set (5 characters)"},
        {"he\u0301llo", "clipboard set (5 characters)"},  // e + combining accent
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "clipboard set (1 characters)"},
        {"", "clipboard set (0 characters)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(execute("clipboard_set", {{"text", c.text}})["output"], c.output);
        EXPECT_EQ(device().clipboard.text, c.text);
    }
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk set your clipboard"), true));
    EXPECT_TRUE(notices().empty());  // setting is not reading

    EXPECT_EQ(execute("clipboard_set", {{"text", 5}})["error"], "args.text is required");
    EXPECT_EQ(lastLog(),
              std::make_pair(std::string("Vesk set your clipboard \u2014 failed: args.text is "
                                         "required"),
                             false));
}

TEST_F(DeviceCommandsTest, ClipboardGetPostsAReadNotice) {
    device().clipboard.text = std::nullopt;  // an image only
    EXPECT_EQ(execute("clipboard_get"), json({{"id", "c1"}, {"ok", true}, {"output", ""}}));
    device().clipboard.text = "caf\xE9";  // bytes that are not UTF-8 reach the wire replaced
    EXPECT_EQ(execute("clipboard_get")["output"], "caf\uFFFD");
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk read your clipboard"), true));
    auto n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].title, "Vesk Test");
    EXPECT_EQ(n[0].body, "Vesk read your clipboard \u00b7 " + state().time(fake.clock.wallNow()));
}

TEST_F(DeviceCommandsTest, ReadFileNoticeCarriesThePathAsGiven) {
    testsupport::TempDir dir;
    { std::ofstream(dir / "a.txt") << "hi"; }
    json result = execute("read_file", {{"path", dir / "a.txt"}});
    EXPECT_EQ(result["output"], "hi");
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].body,
              "Vesk read " + (dir / "a.txt") + " \u00b7 " + state().time(fake.clock.wallNow()));

    // A refused read posts no notice and logs the refusal.
    execute("read_file", {{"path", "/etc/shadow"}});
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk read /etc/shadow \u2014 failed: refused: "
                                                    "/etc/shadow holds secrets"),
                                        false));
}

TEST_F(DeviceCommandsTest, OpenURL) {
    testsupport::LogCapture log;
    EXPECT_EQ(execute("open_url", {{"url", "https://example.com/a b"}}),
              json({{"id", "c1"}, {"ok", true}, {"output", "opened https://example.com/a b"}}));
    EXPECT_EQ(device().workspace.opened, std::vector<std::string>{"https://example.com/a%20b"});
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk opened example.com"), true));

    struct Case {
        json url;
        std::string error;
    } cases[] = {
        {"file:///etc/hosts", "open_url only opens http and https links (refused file:)"},
        {"FILE:///etc/hosts", "open_url only opens http and https links (refused FILE:)"},
        {"javascript:alert(1)", "open_url only opens http and https links (refused javascript:)"},
        {"https:///nohost", "open_url only opens http and https links (refused https:)"},
        {"example.com", "args.url must be a full URL"},
        {"", "args.url must be a full URL"},
        {7, "args.url must be a full URL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execute("open_url", {{"url", c.url}})["error"], c.error) << c.url;
    EXPECT_EQ(device().workspace.opened.size(), 1u);
    EXPECT_EQ(log.count("ZuroRU: open_url refused scheme file"), 1u);
    EXPECT_EQ(log.count("ZuroRU: open_url refused scheme FILE"), 1u);

    device().workspace.openSucceeds = false;
    EXPECT_EQ(execute("open_url", {{"url", "http://x.test"}})["error"],
              "The desktop could not open http://x.test");
}

TEST_F(DeviceCommandsTest, FrontmostFindsTheTitleInTheWindowListThenAccessibility) {
    auto& ws = device();
    EXPECT_EQ(execute("frontmost")["error"], "no frontmost app");

    ws.workspace.frontmost = platform::RunningApp{"Text Editor", "org.gnome.TextEditor", 42};
    ws.windowServer.windows = {{7, 0, "Other app"},
                               {42, 1, "A panel"},
                               {42, 0, ""},
                               {42, 0, "notes.txt"},
                               {42, 0, "second"}};
    EXPECT_EQ(execute("frontmost")["output"],
              R"({"app":"Text Editor","bundle_id":"org.gnome.TextEditor","pid":42,)"
              R"("title_source":"window-list","window_title":"notes.txt"})");

    ws.windowServer.windows = {{42, 0, ""}};
    ws.accessibility.titles[42] = "From AT-SPI";
    EXPECT_NE(execute("frontmost")["output"].get<std::string>().find("\"none\""),
              std::string::npos);  // not trusted: accessibility is not asked
    ws.accessibility.trusted = true;
    EXPECT_EQ(execute("frontmost")["output"],
              R"({"app":"Text Editor","bundle_id":"org.gnome.TextEditor","pid":42,)"
              R"("title_source":"accessibility","window_title":"From AT-SPI"})");

    ws.accessibility.titles[42] = "";
    json result = execute("frontmost");
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["output"],
              R"({"app":"Text Editor","bundle_id":"org.gnome.TextEditor","note":"window title )"
              R"(needs an X11 session or the accessibility bus for Vesk Test","pid":42,)"
              R"("title_source":"none","window_title":null})");
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk checked which app is in front"), true));
    EXPECT_TRUE(notices().empty());
}

TEST_F(DeviceCommandsTest, AskTakesTextOrQuestionAndMapsTheReply) {
    using Kind = platform::OwnerReply::Kind;
    auto& prompt = device().ownerPrompt;
    prompt.reply = platform::OwnerReply{Kind::sent, "  my answer "};
    EXPECT_EQ(execute("ask", {{"question", "Lunch?"}})["output"], "  my answer ");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].question, "Lunch?");
    EXPECT_EQ(prompt.asked[0].timeout, 180);

    execute("ask", {{"text", "Which?"}, {"question", "ignored"}});
    EXPECT_EQ(prompt.asked.back().question, "Which?");

    for (json args : {json({{"text", ""}, {"question", "Q"}}), json::object(), json({{"text", 5}})})
        EXPECT_EQ(execute("ask", args)["error"], "args.text is required") << args;
    EXPECT_EQ(prompt.asked.size(), 2u);

    struct Case {
        platform::OwnerReply reply;
        json expected;
    } cases[] = {
        {{Kind::sent, ""}, {{"id", "c1"}, {"ok", true}, {"output", ""}}},
        {{Kind::dismissed, "typed"},
         {{"id", "c1"},
          {"ok", false},
          {"output", ""},
          {"error", "the owner dismissed the question"}}},
        {{Kind::timedOut, "typed"},
         {{"id", "c1"}, {"ok", false}, {"output", ""}, {"error", "no answer within 180 s"}}},
    };
    for (const auto& c : cases) {
        prompt.reply = c.reply;
        EXPECT_EQ(execute("ask", {{"text", "Q"}}), c.expected);
    }
    EXPECT_EQ(lastLog(), std::make_pair(std::string("Vesk asked you a question \u2014 failed: no "
                                                    "answer within 180 s"),
                                        false));
    EXPECT_EQ(commands->owner().ask("Q", 2.9).error, "no answer within 2 s");
}

}  // namespace
