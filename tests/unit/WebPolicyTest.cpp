#include "web/WebPolicy.h"

#include <gtest/gtest.h>

#include "core/AppConfig.h"
#include "fakes/ConfigFixture.h"

using namespace zuroru;

namespace {

using Kind = WebPolicy::Decision::Kind;
using WebPolicy::Frame;

class WebPolicyTest : public fakes::ConfigFixture {
  protected:
    void useBase(const char* base) { useBundle({{"VeskBaseURL", base}}); }
};

TEST_F(WebPolicyTest, NavigationPolicyTable) {
    struct Case {
        std::optional<std::string> url;
        bool download;
        Frame frame;
        Kind expected;
        const char* log;
    };
    const Case cases[] = {
        {std::nullopt, false, Frame::main, Kind::cancel, ""},
        // Links of the application's scheme go to the sign-in manager, in any frame.
        {"zuroru://auth?token=t&state=s", false, Frame::sub, Kind::handToSignInManager, ""},
        {"ZuRoRu://link?code=ab", false, Frame::main, Kind::handToSignInManager, ""},
        // Downloads asked for by the action.
        {"https://vesk.ai/file.zip", true, Frame::main, Kind::download, ""},
        {"blob:https://vesk.ai/1234", true, Frame::sub, Kind::download, ""},
        // Sub-frames load what they like.
        {"https://elsewhere.example/", false, Frame::sub, Kind::allow, ""},
        {"https://vesk.ai/chat?app=mac&state=x", false, Frame::sub, Kind::allow, ""},
        // Main frame: sign-in starts, outside links, the service's own pages.
        {"https://vesk.ai/chat?app=mac&state=x", false, Frame::main, Kind::startSignIn, ""},
        {"https://vesk.ai/api/auth/start?next=/", false, Frame::main, Kind::startSignIn, ""},
        {"https://accounts.vesk.ai/o/authorize", false, Frame::main, Kind::startSignIn, ""},
        {"https://elsewhere.example/page", false, Frame::main, Kind::openExternally, ""},
        {"HTTP://elsewhere.example/page", false, Frame::main, Kind::openExternally, ""},
        {"https://vesk.ai/chat", false, Frame::main, Kind::allow, ""},
        {"https://app.vesk.ai/chat?app=web", false, Frame::main, Kind::allow, ""},
        {"about:blank", false, Frame::main, Kind::allow, ""},
        {"data:text/html,hi", false, Frame::main, Kind::allow, ""},
        // The frame is not known yet: what depends on it waits for the response.
        {"https://elsewhere.example/page", false, Frame::unknown, Kind::decideWithResponse, ""},
        {"https://vesk.ai/chat?app=ios", false, Frame::unknown, Kind::decideWithResponse, ""},
        {"https://vesk.ai/chat", false, Frame::unknown, Kind::allow, ""},
        // Other schemes: handed out when openable, else refused with the scheme in lower case.
        {"mailto:someone@example.org", false, Frame::main, Kind::openExternally, ""},
        {"tel:+15550100", false, Frame::sub, Kind::openExternally, ""},
        {"FILE:///etc/passwd", false, Frame::main, Kind::cancel, "refused to open a file: link"},
        {"javascript:alert(1)", false, Frame::main, Kind::cancel,
         "refused to open a javascript: link"},
        {"no scheme at all", false, Frame::main, Kind::cancel, "refused to open a : link"},
    };
    for (const auto& c : cases) {
        auto d = WebPolicy::navigation(config(), {c.url, c.download, c.frame});
        EXPECT_EQ(d.kind, c.expected) << c.url.value_or("(none)");
        EXPECT_EQ(d.logLine, c.log) << c.url.value_or("(none)");
    }
}

TEST_F(WebPolicyTest, ResponsesOfTheMainFrameAreDecidedByTheirURL) {
    EXPECT_EQ(WebPolicy::response(config(), "https://elsewhere.example/", true, true).kind,
              Kind::openExternally);
    EXPECT_EQ(WebPolicy::response(config(), "https://elsewhere.example/", false, true).kind,
              Kind::allow);
    EXPECT_EQ(
        WebPolicy::response(config(), "https://vesk.ai/chat?app=mac&state=s", true, true).kind,
        Kind::startSignIn);
    EXPECT_EQ(WebPolicy::response(config(), "https://vesk.ai/report.pdf", true, false).kind,
              Kind::download);
    EXPECT_EQ(WebPolicy::response(config(), "https://elsewhere.example/a.bin", false, false).kind,
              Kind::download);
    EXPECT_EQ(WebPolicy::response(config(), "https://vesk.ai/chat", true, true).kind, Kind::allow);
}

TEST_F(WebPolicyTest, SignInStart) {
    struct Case {
        const char* url;
        bool expected;
    };
    const Case cases[] = {
        {"https://vesk.ai/chat?app=mac&state=abc", true},
        {"https://vesk.ai/chat?app=ios", true},
        {"https://vesk.ai/chat/thread?app=mac", true},  // the path only begins with /chat
        {"https://vesk.ai/chat?app=Mac", false},        // exact, case-sensitive
        {"https://vesk.ai/chat?app=web", false},
        {"https://vesk.ai/chat", false},
        {"https://vesk.ai/chat?x=1&app=mac", true},
        {"https://vesk.ai/chat?app=web&app=mac", false},  // the first item counts
        {"https://vesk.ai/api/auth/start", true},
        {"https://vesk.ai/api/auth/started", true},
        {"https://vesk.ai/api/auth", false},
        {"https://sub.vesk.ai/api/auth/start", true},
        {"https://elsewhere.example/chat?app=mac", false},  // not internal
        {"https://elsewhere.example/api/auth/start", false},
        {"https://accounts.vesk.ai/signin", true},
        {"https://ACCOUNTS.VESK.AI/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebPolicy::isSignInStart(config(), url(c.url)), c.expected) << c.url;
}

TEST_F(WebPolicyTest, SignInStartFollowsTheConfiguredBase) {
    useBase("http://127.0.0.1:8790");
    EXPECT_TRUE(
        WebPolicy::isSignInStart(config(), url("http://127.0.0.1:8790/chat?app=mac&state=s")));
    EXPECT_FALSE(WebPolicy::isSignInStart(config(), url("https://vesk.ai/chat?app=mac")));
    EXPECT_EQ(
        WebPolicy::navigation(config(), {"http://localhost:8790/page", false, Frame::main}).kind,
        Kind::openExternally);
}

TEST_F(WebPolicyTest, NewWindowRule) {
    using NK = WebPolicy::NewWindow::Kind;
    struct Case {
        std::optional<std::string> url;
        NK expected;
        const char* log;
    };
    const Case cases[] = {
        {std::nullopt, NK::nothing, ""},
        {"https://vesk.ai/chat?app=mac&state=s", NK::startSignIn, ""},
        {"https://vesk.ai/chat/123", NK::loadHere, ""},
        {"https://elsewhere.example/", NK::openExternally, ""},
        {"mailto:a@example.org", NK::openExternally, ""},
        {"file:///etc/passwd", NK::nothing, "refused to open a file: window"},
        {"nonsense", NK::nothing, "refused to open a ?: window"},
        {"about:blank", NK::loadHere, ""},
    };
    for (const auto& c : cases) {
        auto d = WebPolicy::newWindow(config(), c.url);
        EXPECT_EQ(d.kind, c.expected) << c.url.value_or("(none)");
        EXPECT_EQ(d.logLine, c.log) << c.url.value_or("(none)");
    }
}

// The engine names no requesting document: the main frame's committed one decides.
TEST_F(WebPolicyTest, MediaIsGrantedOnlyUnderAMainDocumentOfTheService) {
    using WebPolicy::MediaAnswer;
    const std::pair<const char*, MediaAnswer> cases[] = {
        {"https://vesk.ai/chat", MediaAnswer::grant},
        {"https://Meet.VESK.ai/room?x=1", MediaAnswer::grant},
        {"http://vesk.ai/chat", MediaAnswer::grant},
        {"https://notvesk.ai/chat", MediaAnswer::refuse},
        {"https://vesk.ai.example/", MediaAnswer::refuse},
        {"https://user@.vesk.ai/signin", MediaAnswer::refuse},
        {"blob:https://vesk.ai/1b2c", MediaAnswer::refuse},
        {"data:text/html,<p>hi", MediaAnswer::refuse},
        {"about:blank", MediaAnswer::refuse},
        {"file:///home/user/page.html", MediaAnswer::refuse},
        {"", MediaAnswer::refuse},
    };
    for (const auto& [document, answer] : cases)
        EXPECT_EQ(WebPolicy::mediaPermission(config(), document), answer) << document;
}

TEST_F(WebPolicyTest, LoggedAddressesKeepOriginAndPathOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://vesk.ai/chat?token=secret#vesk_token=secret", "https://vesk.ai/chat"},
        {"http://127.0.0.1:8790/chat?app=mac&state=s", "http://127.0.0.1:8790/chat"},
        {"https://user:password@vesk.ai/a/b", "https://vesk.ai/a/b"},
        {"https://[::1]:8443/x#frag", "https://[::1]:8443/x"},
        {"about:blank", "about:blank"},
        {"blob:https://vesk.ai/1b2c", "blob:https://vesk.ai/1b2c"},
        {"data:text/html,secret", "data:"},
        {"not an address", "(not an address)"},
    };
    for (const auto& [address, logged] : cases)
        EXPECT_EQ(WebPolicy::addressForLog(address), logged) << address;
}

TEST_F(WebPolicyTest, DestructiveConfirmRule) {
    struct Case {
        const char* message;
        bool destructive;
    };
    const Case cases[] = {
        {"Delete this chat?", true},
        {"   Remove the file?", true},
        {"\tDELETE everything", true},
        {"remove", true},
        {"Removed items cannot come back", false},  // the word must end after remove
        {"Do you want to delete this?", false},     // the word must come first
        {"Deleted.", false},
        {"OK to continue?", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto b = WebPolicy::confirmButtons(c.message);
        EXPECT_EQ(b.destructive, c.destructive) << c.message;
        EXPECT_EQ(b.first, c.destructive ? "Delete" : "OK") << c.message;
        EXPECT_EQ(b.second, "Cancel");
    }
}

TEST_F(WebPolicyTest, OnlyCancellationsAndInterruptedLoadsAreSilent) {
    EXPECT_TRUE(WebPolicy::isSilentLoadError("WebKitNetworkError", 302));
    EXPECT_TRUE(WebPolicy::isSilentLoadError("WebKitPolicyError", 102));
    EXPECT_FALSE(WebPolicy::isSilentLoadError("WebKitNetworkError", 399));
    EXPECT_FALSE(WebPolicy::isSilentLoadError("WebKitPolicyError", 101));
    EXPECT_EQ(WebPolicy::loadErrorText("Vesk AI", "Could not connect"),
              "Vesk AI can't be reached right now.\nCould not connect");
}

TEST_F(WebPolicyTest, DownloadNames) {
    struct Case {
        const char* suggested;
        const char* base;
        const char* second;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf", "report 2.pdf"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar 2.gz"},
        {"README", "README", "README 2"},
        {"", "download", "download 2"},
        {".", "download", "download 2"},
        {"..", "download", "download 2"},
        {"../../etc/passwd", "passwd", "passwd 2"},
        {"C:\\Users\\x\\evil.exe", "evil.exe", "evil 2.exe"},
        {"dir/", "download", "download 2"},
        {".bashrc", "download.bashrc", "download 2.bashrc"},
        {"...", "download...", "download... 2"},
        {"dir/.ssh", "download.ssh", "download 2.ssh"},
        {"name.", "name.", "name. 2"},
        {"tab\there\n.txt", "tabhere.txt", "tabhere 2.txt"},
    };
    for (const auto& c : cases) {
        auto name = WebPolicy::downloadBaseName(c.suggested);
        EXPECT_EQ(name, c.base) << c.suggested;
        EXPECT_EQ(WebPolicy::downloadCandidate(name, 1), c.base);
        EXPECT_EQ(WebPolicy::downloadCandidate(name, 2), c.second) << c.suggested;
    }
    EXPECT_EQ(WebPolicy::downloadCandidate("a.txt", 13), "a 13.txt");
}

TEST_F(WebPolicyTest, LongDownloadNamesAreCutOnACharacterKeepingTheExtension) {
    std::string stem;
    for (int i = 0; i < 120; ++i) stem += "\xC3\xA9";  // 240 bytes of "é"
    auto name = WebPolicy::downloadBaseName(stem + ".pdf");
    EXPECT_LE(name.size(), 200u);
    EXPECT_TRUE(name.ends_with(".pdf"));
    EXPECT_EQ((name.size() - 4) % 2, 0u) << "cut inside a character";

    // Bytes that are not UTF-8 and hold no character boundary leave no stem to keep.
    EXPECT_EQ(WebPolicy::downloadBaseName(std::string(230, '\x9e')), "download");
    EXPECT_EQ(WebPolicy::downloadBaseName(std::string(230, '\x9e') + ".pdf"), "download.pdf");
}

}  // namespace
