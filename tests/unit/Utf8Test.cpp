#include "base/Utf8.h"

#include <gtest/gtest.h>

using namespace zuroru;

namespace {

TEST(Utf8Test, Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {std::string("nul\0inside", 10), true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},  // é € 😀
        {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
        {"\xc3", false},                                 // cut short
        {"\xe2\x82", false},
        {"\x80", false},      // lone continuation
        {"\xc0\xaf", false},  // overlong "/"
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xff", false},
        {"ok\xc3(", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8Test, PrefixIsEmptyWhenTheCutSplitsACharacter) {
    EXPECT_EQ(base::utf8PrefixOrEmpty("h\xc3\xa9llo", 3), "h\xc3\xa9");
    EXPECT_EQ(base::utf8PrefixOrEmpty("h\xc3\xa9llo", 2), "");
    EXPECT_EQ(base::utf8PrefixOrEmpty("short", 200), "short");
    EXPECT_EQ(base::utf8PrefixOrEmpty("\xff ok", 200), "");
}

}  // namespace
