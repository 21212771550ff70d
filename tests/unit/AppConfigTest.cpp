#include "core/AppConfig.h"

#include <gtest/gtest.h>

#include "fakes/ConfigFixture.h"

using namespace zuroru;

namespace {

using AppConfigTest = fakes::ConfigFixture;

// Each bundle value, and the built-in default wherever it is missing, unset ("$(...)"),
// empty, of another type or not a usable URL.
TEST_F(AppConfigTest, BundleValuesAndTheirFallbacks) {
    struct Case {
        nlohmann::json bundle;
        const char* base;
        const char* host;
        const char* scheme;
        const char* name;
        const char* appID;
    };
    const char* const defaultID = ZURORU_DEFAULT_APP_ID;
    // Fallback works value by value: the third row sets only the base URL and still expects the
    // default scheme, name and ID. The second row shows the scheme lowercased, "ZuroRU-Dev" to
    // "zuroru-dev", while the display name keeps its case.
    const Case cases[] = {
        {nlohmann::json::object(), "https://vesk.ai", "vesk.ai", "zuroru", "Vesk AI", defaultID},
        {{{"VeskBaseURL", "http://localhost:5173"},
          {"VeskURLScheme", "ZuroRU-Dev"},
          {"CFBundleDisplayName", "ZuroRU Dev"},
          {"CFBundleIdentifier", "ai.vesk.zuroru.test"}},
         "http://localhost:5173",
         "localhost",
         "zuroru-dev",
         "ZuroRU Dev",
         "ai.vesk.zuroru.test"},
        {{{"VeskBaseURL", "https://Dev.Example.COM/"}},
         "https://Dev.Example.COM/",
         "dev.example.com",
         "zuroru",
         "Vesk AI",
         defaultID},
        {{{"VeskBaseURL", "$(VESK_BASE_URL)"},
          {"VeskURLScheme", "$(URL_SCHEME)"},
          {"CFBundleDisplayName", "$(PRODUCT_NAME)"}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
        {{{"VeskBaseURL", ""}, {"VeskURLScheme", ""}, {"CFBundleDisplayName", ""}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
        {{{"VeskBaseURL", 42}, {"VeskURLScheme", true}, {"CFBundleDisplayName", nullptr}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
        // Not a URL, no host, an empty host.
        {{{"VeskBaseURL", "vesk dev"}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
        {{{"VeskBaseURL", "mailto:dev@vesk.ai"}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
        {{{"VeskBaseURL", "https:///chat"}},
         "https://vesk.ai",
         "vesk.ai",
         "zuroru",
         "Vesk AI",
         defaultID},
    };
    for (const auto& c : cases) {
        // Replaces the whole bundle rather than merging: the third row expects the default name
        // although the second row set one.
        useBundle(c.bundle);
        SCOPED_TRACE(c.bundle.dump());
        EXPECT_EQ(config().baseURL().str(), c.base);
        EXPECT_EQ(config().baseHost(), c.host);
        EXPECT_EQ(config().registeredScheme(), c.scheme);
        EXPECT_EQ(config().displayName(), c.name);
        EXPECT_EQ(config().appID(), c.appID);
    }
}

TEST_F(AppConfigTest, TrustedHosts) {
    // A subdomain matches only after a dot, so "evilvesk.ai" fails although it ends in "vesk.ai".
    // A trailing dot or an empty first label is refused too.
    const std::pair<const char*, bool> cases[] = {
        {"vesk.ai", true},     {"chat.vesk.ai", true}, {"CHAT.Vesk.AI", true},
        {"a.b.vesk.ai", true}, {"evilvesk.ai", false}, {"vesk.ai.evil.com", false},
        {"", false},           {"localhost", false},   {"vesk.ai.", false},
        {".vesk.ai", false},
    };
    for (auto [host, trusted] : cases) EXPECT_EQ(config().isTrustedHost(host), trusted) << host;

    // The configured host is added to the accepted ones, and its port plays no part in the
    // comparison.
    useBundle({{"VeskBaseURL", "http://localhost:8080"}});
    EXPECT_TRUE(config().isTrustedHost("LOCALHOST"));
    EXPECT_TRUE(config().isTrustedHost("vesk.ai"));  // the service domain stays trusted
    EXPECT_FALSE(config().isTrustedHost("notlocalhost"));
}

TEST_F(AppConfigTest, TrustedOrigins) {
    struct Case {
        const char* protocol;
        const char* host;
        bool withDefault;    // built-in https base
        bool withLocalHttp;  // base http://localhost:5173
    };
    // The same rows are asked against both bases. Scheme and host must both pass: "file" and "ws"
    // fail even with an accepted host, and https fails with an unknown one.
    const Case cases[] = {
        {"https", "chat.vesk.ai", true, true}, {"HTTPS", "vesk.ai", true, true},
        {"http", "vesk.ai", false, true},      {"http", "localhost", false, true},
        {"https", "localhost", false, true},   {"http", "evil.com", false, false},
        {"https", "evil.com", false, false},   {"file", "vesk.ai", false, false},
        {"ws", "localhost", false, false},     {"", "vesk.ai", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config().isTrustedOrigin(c.protocol, c.host), c.withDefault)
            << c.protocol << "://" << c.host;
    // An http base changes three rows from refused to accepted: http on vesk.ai, and http and
    // https on localhost.
    useBundle({{"VeskBaseURL", "http://localhost:5173"}});
    for (const auto& c : cases)
        EXPECT_EQ(config().isTrustedOrigin(c.protocol, c.host), c.withLocalHttp)
            << c.protocol << "://" << c.host;
}

TEST_F(AppConfigTest, OpenableExternally) {
    struct Case {
        const char* url;
        bool withContact;
        bool withoutContact;
    };
    // The second argument matters only for mailto and tel links. Web links pass either way but
    // need a host, and the app's own scheme is refused.
    const Case cases[] = {
        {"https://example.com/page", true, true},    {"HTTP://Example.com", true, true},
        {"https:///nohost", false, false},           {"mailto:someone@example.com", true, false},
        {"MAILTO:someone@example.com", true, false}, {"tel:+15551234", true, false},
        {"file:///etc/passwd", false, false},        {"zuroru://ask?q=x", false, false},
        {"javascript:alert(1)", false, false},       {"about:blank", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppConfig::isOpenableExternally(url(c.url), true), c.withContact) << c.url;
        EXPECT_EQ(AppConfig::isOpenableExternally(url(c.url), false), c.withoutContact) << c.url;
    }
}

TEST_F(AppConfigTest, Internal) {
    const std::pair<const char*, bool> cases[] = {
        {"about:blank", true},
        {"https://vesk.ai/chat", true},
        {"https://CHAT.VESK.AI/x", true},
        {"https://evilvesk.ai/", false},
        {"https://example.com/", false},
        {"https://vesk.ai.evil.com/", false},
    };
    for (auto [text, internal] : cases) EXPECT_EQ(config().isInternal(url(text)), internal) << text;

    // Only the configured base host counts, not the built-in service domain.
    useBundle({{"VeskBaseURL", "http://localhost:5173"}});
    // Ports are not compared: the base uses 5173, yet 9999 is still internal.
    EXPECT_TRUE(config().isInternal(url("http://localhost:9999/chat")));
    // Stricter than isTrustedHost(), which goes on accepting vesk.ai under a localhost base.
    EXPECT_FALSE(config().isInternal(url("https://vesk.ai/chat")));
}

TEST_F(AppConfigTest, SignInURL) {
    EXPECT_EQ(config().signInURL("abc123").str(), "https://vesk.ai/chat?app=mac&state=abc123");
    // Left unencoded, the "&" would end the state at "a b" and start another parameter. The "é"
    // becomes its two UTF-8 bytes, %C3%A9.
    auto odd = config().signInURL("a b&c=d/é");
    EXPECT_EQ(odd.str(), "https://vesk.ai/chat?app=mac&state=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(odd.queryItem("state"), "a b&c=d/é");
    EXPECT_EQ(odd.queryItem("app"), "mac");

    // The base path is kept, and its trailing slash does not double: "/base/" and "chat" join as
    // "/base/chat".
    useBundle({{"VeskBaseURL", "http://localhost:5173/base/"}});
    EXPECT_EQ(config().signInURL("s").str(), "http://localhost:5173/base/chat?app=mac&state=s");
}

TEST_F(AppConfigTest, Relay) {
    EXPECT_EQ(config().relay("/chat/sessions").str(),
              "https://vesk.ai/api/vesk?path=%2Fchat%2Fsessions");
    // The relayed path carries its own query inside the one "path" parameter. Reading it back
    // whole shows that "&x=1" did not escape into the outer URL.
    auto withQuery = config().relay("/chat/messages?session=a&x=1");
    EXPECT_EQ(withQuery.queryItem("path"), "/chat/messages?session=a&x=1");

    useBundle({{"VeskBaseURL", "http://localhost:5173"}});
    EXPECT_EQ(config().relay("/jobs").str(), "http://localhost:5173/api/vesk?path=%2Fjobs");
}

}  // namespace
