/*
 * Translates key codes through a fixed table and modifier flags through an ordered list; both
 * functions keep no state between calls, so they may be called from any thread.
 */
#include "linux/adapters/portal/EvdevKeys.h"

#include <linux/input-event-codes.h>

#include <map>

#include "platform/InputSynth.h"

namespace zuroru::adapters::evdev {

// Code 0 is a real key here (A), so a missing entry has to be an absent value and not zero; code
// 10, for one, has no entry.
std::optional<int> keyOf(int ansiCode) {
    // Built on the first call and only read after that. The codes follow no order that could be
    // computed: 23 is the digit 5 and 22 the digit 6, so each key needs its own line.
    static const std::map<int, int> table = {
        // letters
        {0, KEY_A},
        {1, KEY_S},
        {2, KEY_D},
        {3, KEY_F},
        {4, KEY_H},
        {5, KEY_G},
        {6, KEY_Z},
        {7, KEY_X},
        {8, KEY_C},
        {9, KEY_V},
        {11, KEY_B},
        {12, KEY_Q},
        {13, KEY_W},
        {14, KEY_E},
        {15, KEY_R},
        {16, KEY_Y},
        {17, KEY_T},
        {31, KEY_O},
        {32, KEY_U},
        {34, KEY_I},
        {35, KEY_P},
        {37, KEY_L},
        {38, KEY_J},
        {40, KEY_K},
        {45, KEY_N},
        {46, KEY_M},
        // digits
        {18, KEY_1},
        {19, KEY_2},
        {20, KEY_3},
        {21, KEY_4},
        {23, KEY_5},
        {22, KEY_6},
        {26, KEY_7},
        {28, KEY_8},
        {25, KEY_9},
        {29, KEY_0},
        // punctuation
        {24, KEY_EQUAL},
        {27, KEY_MINUS},
        {30, KEY_RIGHTBRACE},
        {33, KEY_LEFTBRACE},
        {39, KEY_APOSTROPHE},
        {41, KEY_SEMICOLON},
        {42, KEY_BACKSLASH},
        {43, KEY_COMMA},
        {44, KEY_SLASH},
        {47, KEY_DOT},
        {50, KEY_GRAVE},
        // named keys
        {36, KEY_ENTER},
        {48, KEY_TAB},
        {49, KEY_SPACE},
        {51, KEY_BACKSPACE},
        {53, KEY_ESC},
        {117, KEY_DELETE},
        {115, KEY_HOME},
        {119, KEY_END},
        {116, KEY_PAGEUP},
        {121, KEY_PAGEDOWN},
        {123, KEY_LEFT},
        {124, KEY_RIGHT},
        {125, KEY_DOWN},
        {126, KEY_UP},
        {122, KEY_F1},
        {120, KEY_F2},
        {99, KEY_F3},
        {118, KEY_F4},
        {96, KEY_F5},
        {97, KEY_F6},
        {98, KEY_F7},
        {100, KEY_F8},
        {101, KEY_F9},
        {109, KEY_F10},
        {103, KEY_F11},
        {111, KEY_F12},
    };
    auto found = table.find(ansiCode);
    return found != table.end() ? std::optional(found->second) : std::nullopt;
}

std::vector<int> modifiersOf(uint64_t flags) {
    namespace modifier = platform::modifier;
    std::vector<int> keys;
    // The order of this list decides the order of the result, whatever the bits' values: flags
    // with command and shift set give left Shift, then left Meta. Bits that are not listed are
    // ignored.
    for (auto [flag, key] :
         {std::pair{modifier::shift, KEY_LEFTSHIFT}, std::pair{modifier::control, KEY_LEFTCTRL},
          std::pair{modifier::option, KEY_LEFTALT}, std::pair{modifier::command, KEY_LEFTMETA}})
        if (flags & flag) keys.push_back(key);
    return keys;
}

}  // namespace zuroru::adapters::evdev
