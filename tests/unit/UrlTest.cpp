#include "base/Url.h"

#include <gtest/gtest.h>

using namespace zuroru;

using base::Url;

namespace {

struct ParseCase {
    const char* text;
    const char* scheme;
    const char* host;
    bool hasHost;
    int port;
    const char* path;
    const char* query;  // nullptr: no query
};

class UrlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, SplitsIntoPieces) {
    const auto& c = GetParam();
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->hasHost, c.hasHost);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->hasQuery, c.query != nullptr);
    if (c.query) {
        EXPECT_EQ(url->query, c.query);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    testing::Values(
        ParseCase{"https://vesk.ai", "https", "vesk.ai", true, -1, "", nullptr},
        ParseCase{"HTTPS://Chat.Vesk.AI:8443/a/b?x=1#top", "https", "Chat.Vesk.AI", true, 8443,
                  "/a/b", "x=1"},
        ParseCase{"http://localhost:5173/", "http", "localhost", true, 5173, "/", nullptr},
        ParseCase{"http://[::1]:8080/p", "http", "::1", true, 8080, "/p", nullptr},
        ParseCase{"mailto:someone@example.com", "mailto", "", false, -1, "someone@example.com",
                  nullptr},
        ParseCase{"tel:+15551234", "tel", "", false, -1, "+15551234", nullptr},
        ParseCase{"file:///tmp/a.txt", "file", "", true, -1, "/tmp/a.txt", nullptr},
        ParseCase{"about:blank", "about", "", false, -1, "blank", nullptr},
        ParseCase{"https:///nohost", "https", "", true, -1, "/nohost", nullptr},
        ParseCase{"https://x.y?", "https", "x.y", true, -1, "", ""},
        // Characters a URL cannot carry literally are escaped, not refused.
        ParseCase{"https://x.y/a b?q=é", "https", "x.y", true, -1, "/a%20b", "q=%C3%A9"}));

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
    for (const char* text :
         {"", "vesk.ai", "/chat", "://x", "1http://x", "ht tp://x", "https://x.y:99999/",
          "https://x.y:8a/", "https://a b/", "https://evil.com\\@vesk.ai/", "https://[::1/",
          "https://x.y/\n", "https://x\ty/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, UserPartIsNotTheHost) {
    auto url = Url::parse("https://vesk.ai@evil.com/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "evil.com");
    EXPECT_TRUE(url->hasUserinfo);
    EXPECT_EQ(url->userinfo, "vesk.ai");
}

TEST(Url, TextFormRoundTrips) {
    for (const char* text :
         {"https://vesk.ai", "https://u:p@vesk.ai:8443/a/b?x=1&y=%2F#frag", "mailto:a@b.c",
          "about:blank", "file:///tmp/a", "http://[::1]:80/", "https://x.y?"}) {
        auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->str(), text);
    }
}

TEST(Url, QueryItems) {
    auto url = Url::parse("zuroru://ask?q=a%20b%2Bc+d&flag&q=second&bad=%zz");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->queryItem("q"), "a b+c+d");
    EXPECT_EQ(url->queryItem("flag"), "");
    EXPECT_EQ(url->queryItem("bad"), "%zz");
    EXPECT_EQ(url->queryItem("missing"), std::nullopt);
    EXPECT_EQ(Url::parse("https://x.y/")->queryItem("q"), std::nullopt);
}

TEST(Url, AppendingPathComponent) {
    EXPECT_EQ(Url::appendingPathComponent("", "chat"), "/chat");
    EXPECT_EQ(Url::appendingPathComponent("/", "chat"), "/chat");
    EXPECT_EQ(Url::appendingPathComponent("/base", "api/vesk"), "/base/api/vesk");
    EXPECT_EQ(Url::appendingPathComponent("/base/", "api/vesk"), "/base/api/vesk");
}

TEST(PercentEncoding, EncodesAndDecodes) {
    EXPECT_EQ(base::percentEncode("/chat/sessions?a=1"), "%2Fchat%2Fsessions%3Fa%3D1");
    EXPECT_EQ(base::percentEncode("a-b.c", "-"), "a-b%2Ec");
    EXPECT_EQ(base::percentEncodeQueryValue("a b&c=d~é"), "a%20b%26c%3Dd~%C3%A9");
    EXPECT_EQ(base::percentDecode("a%20b%2fc+"), "a b/c+");
    EXPECT_EQ(base::percentDecode("%C3%A9"), "é");
    EXPECT_EQ(base::percentDecode("%2"), std::nullopt);
    EXPECT_EQ(base::percentDecode("%g0"), std::nullopt);
}

}  // namespace
