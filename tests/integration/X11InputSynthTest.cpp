// XTest input on the real display: whatever an operation holds down is let go at its end, even
// when its key-up never came (a window that closed mid-input), and a character the keyboard
// has no key for borrows a spare key code that is given back afterwards.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "linux/adapters/X11InputSynth.h"
#include "support/AppUnderTest.h"

using namespace zuroru;

namespace {

class X11InputSynthTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveDisplay() || !xcb.ok()) GTEST_SKIP() << "needs an X11 display";
    }
    bool anyKeyDown() {
        std::lock_guard lock(xcb.mutex());
        auto keys = adapters::xcbReply(
            xcb_query_keymap_reply(xcb.conn(), xcb_query_keymap(xcb.conn()), nullptr));
        return keys && std::any_of(std::begin(keys->keys), std::end(keys->keys),
                                   [](uint8_t bits) { return bits != 0; });
    }
    bool anyButtonDown() {
        std::lock_guard lock(xcb.mutex());
        auto p = adapters::xcbReply(xcb_query_pointer_reply(
            xcb.conn(), xcb_query_pointer(xcb.conn(), xcb.root()), nullptr));
        return p && (p->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    }
    // Whether some key code of the keyboard types `symbol`.
    bool mapped(uint32_t symbol) {
        std::lock_guard lock(xcb.mutex());
        adapters::X11Keyboard keyboard(xcb);
        keyboard.refresh();
        return keyboard.find(symbol).has_value();
    }

    adapters::XcbDisplay xcb;
};

TEST_F(X11InputSynthTest, NothingStaysPressedOnceAnOperationEnds) {
    adapters::X11InputSynth input(xcb);
    using platform::modifier::control;
    using platform::modifier::shift;
    ASSERT_TRUE(input.key({111, control | shift, "", true}, 0));  // Ctrl+Shift+F12, never let go
    ASSERT_TRUE(input.button(platform::MouseButton::primary, true, 3, 3, 1, 0));
    EXPECT_TRUE(anyKeyDown());
    EXPECT_TRUE(anyButtonDown());
    input.finish();
    EXPECT_FALSE(anyKeyDown());
    EXPECT_FALSE(anyButtonDown());
}

TEST_F(X11InputSynthTest, ACharacterWithoutAKeyBorrowsOneForAWhile) {
    const uint32_t thumbsUp = 0x1000000 | 0x1F44D;
    ASSERT_FALSE(mapped(thumbsUp));
    {
        adapters::X11InputSynth input(xcb);
        ASSERT_TRUE(input.key({0, 0, "👍", true}, 0));
        ASSERT_TRUE(input.key({0, 0, "👍", false}, 0));
        input.finish();
        EXPECT_TRUE(mapped(thumbsUp));  // kept while typing may go on
        EXPECT_FALSE(anyKeyDown());
    }
    EXPECT_FALSE(mapped(thumbsUp));  // given back with the adapter
}

}  // namespace
