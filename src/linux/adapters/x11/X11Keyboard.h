#pragma once
// The X server's keyboard as the input adapter needs it: which key code types a key symbol
// and at which level (Shift or not), the modifier keys, and spare key codes lent to
// characters the keyboard has no key for (given back by giveBack(), or when the keyboard
// goes). Another client may change the map at any time, so a code is lent, kept and given
// back only while the server's map shows what this keyboard put there. Call with the
// display's lock held.
#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "linux/adapters/x11/XcbDisplay.h"

namespace zuroru::adapters {

class X11Keyboard {
  public:
    explicit X11Keyboard(XcbDisplay& display) : x_(display) {}
    ~X11Keyboard();  // gives the spare key codes back (takes the display's lock)

    struct Key {
        xcb_keycode_t code = 0;
        bool shifted = false;  // the symbol is on the key's second level
    };
    // Reads the map again (another client or a layout switch may have changed it).
    void refresh();
    std::optional<Key> find(uint32_t keysym) const;
    // A key typing `keysym`: the keyboard's own, else a spare key code mapped to it.
    std::optional<Key> keyFor(uint32_t keysym);
    uint32_t symbolAt(Key key) const;
    // Whether some spare key code is lent now.
    bool lends() const { return !lent_.empty(); }
    // Maps every lent code back to nothing (where the server still shows it as lent); false
    // when the server refused.
    bool giveBack();

    // The key symbols of one character (one per code point), and of the ANSI key codes.
    static std::vector<uint32_t> symbolsOf(std::string_view text);
    static std::optional<uint32_t> symbolOfCode(int code);
    static bool isLetter(uint32_t keysym);

  private:
    // The code's symbols as the server's map has them now (empty when it cannot be read).
    std::vector<xcb_keysym_t> serverSymbols(xcb_keycode_t code);
    // Whether the server's map still has `keysym` on the code, as lending left it.
    bool stillLent(xcb_keycode_t code, uint32_t keysym);
    bool map(xcb_keycode_t code, const std::vector<xcb_keysym_t>& syms);

    XcbDisplay& x_;
    xcb_keycode_t first_ = 0;
    int perCode_ = 0;
    std::vector<xcb_keysym_t> map_;  // perCode_ symbols per key code from first_
    std::vector<xcb_keycode_t> spare_;
    std::map<uint32_t, xcb_keycode_t> lent_;  // symbol -> spare code
    size_t nextSpare_ = 0;
};

}  // namespace zuroru::adapters
