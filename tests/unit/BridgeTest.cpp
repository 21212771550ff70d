#include "web/Bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zuroru;

namespace {

TEST(BridgeTest, JsStringQuotesLikeJson) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
        {"a/b</script>", R"("a\/b<\/script>")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"\x1f", R"("\u001f")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},  // é and a non-BMP emoji
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Bridge::jsString(c.in), c.out) << c.in;
}

TEST(BridgeTest, JsStringOfTextThatIsNotUtf8IsTheEmptyLiteral) {
    EXPECT_EQ(Bridge::jsString("bad \xC3"), R"("")");
    EXPECT_EQ(Bridge::jsString("\xFF\xFE"), R"("")");
}

TEST(BridgeTest, JsStringRoundTripsThroughAJsonReader) {
    const std::string nasty = "\"'\\/\n\x01</script><!--\xF0\x9F\x98\x80";
    auto literal = Bridge::jsString(nasty);
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), nasty);
}

TEST(BridgeTest, ScriptCarriesItsFourInsertions) {
    auto script = Bridge::script("1.2 \"beta\"", "mac", Bridge::capabilities);
    EXPECT_NE(script.find(R"(platform: "mac",)"), std::string::npos);
    EXPECT_NE(script.find(R"(version: "1.2 \"beta\"",)"), std::string::npos);
    EXPECT_NE(script.find("capabilities: { dictation: false, voice: true, notifications: true, "
                          "signIn: true },"),
              std::string::npos);
    EXPECT_NE(script.find(R"(classList.add("vesk-mac-app"))"), std::string::npos);
    EXPECT_EQ(script.find("__VESK_"), std::string::npos);
    // The members come in the fixed order.
    auto at = [&](const char* s) { return script.find(s); };
    EXPECT_LT(at("platform:"), at("version:"));
    EXPECT_LT(at("version:"), at("capabilities:"));
    EXPECT_LT(at("capabilities:"), at("startDictation:"));
    EXPECT_LT(at("startDictation:"), at("openExternal:"));
    EXPECT_LT(at("openExternal:"), at("\n    on: function"));
    EXPECT_LT(at("\n    on: function"), at("_emit:"));
}

TEST(BridgeTest, InsertedTextsAreNeverReadAsPlaceholders) {
    auto script = Bridge::script("__VESK_CAPABILITIES__", "__VESK_VERSION__/x", "{}");
    EXPECT_NE(script.find(R"(version: "__VESK_CAPABILITIES__",)"), std::string::npos);
    EXPECT_NE(script.find(R"(platform: "__VESK_VERSION__\/x",)"), std::string::npos);
    EXPECT_NE(script.find("capabilities: {},"), std::string::npos);
    EXPECT_NE(script.find(R"(classList.add("vesk-__VESK_VERSION__\/x-app"))"), std::string::npos);
}

}  // namespace
