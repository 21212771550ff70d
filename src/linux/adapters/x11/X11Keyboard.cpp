/*
 * Finds the key that types a given symbol and, where the keyboard has none, lends the symbol an
 * unused key code. refresh() copies the server's key map into map_, a table of perCode_ symbols
 * per code from first_ on, and the lookups read that copy. Other clients can change the map at any
 * time, so a code is checked with the server again before it is lent, reused or given back. lent_
 * records which symbol sits on which code until giveBack() empties those codes. Requests run with
 * the display's lock held by the caller; the destructor takes it itself.
 */
#include "linux/adapters/x11/X11Keyboard.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace zuroru::adapters {

namespace {

// Decodes one UTF-8 code point at `i`; U+FFFD for a malformed byte.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes.
    const auto b = static_cast<unsigned char>(s[i]);
    const int length = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    // A bad first byte or a sequence cut off by the end of the text uses up one byte, so the
    // caller's loop moves on in every case.
    if (length == 0 || i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the first byte. For C3 A9 it is 0x1F, which leaves 3; the
    // next byte adds 0x29, and (3 << 6) | 0x29 is 0xE9.
    uint32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += length;
    return cp;
}

}  // namespace

// With nothing lent it returns without locking, as after X11InputSynth::finish() has given the
// codes back.
X11Keyboard::~X11Keyboard() {
    if (lent_.empty() || !x_.ok()) return;
    std::lock_guard lock(x_.mutex());
    giveBack();
}

// Asks the server, not map_, at the cost of a round trip. An empty result means no reply; a code
// without symbols comes back as a row of zeros.
std::vector<xcb_keysym_t> X11Keyboard::serverSymbols(xcb_keycode_t code) {
    auto r = xcbReply(xcb_get_keyboard_mapping_reply(
        x_.conn(), xcb_get_keyboard_mapping(x_.conn(), code, 1), nullptr));
    if (!r) return {};
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
    return std::vector<xcb_keysym_t>(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r.get()));
}

bool X11Keyboard::stillLent(xcb_keycode_t code, uint32_t keysym) {
    auto syms = serverSymbols(code);
    return !syms.empty() && syms[0] == keysym;
}

// `syms` must hold perCode_ entries, as the request reads that many. The copy changes only after
// the server has accepted, so the two stay in step. With first_ 8 and perCode_ 7, code 38 fills
// entries 210 to 216.
bool X11Keyboard::map(xcb_keycode_t code, const std::vector<xcb_keysym_t>& syms) {
    auto cookie =
        xcb_change_keyboard_mapping_checked(x_.conn(), 1, code, uint8_t(perCode_), syms.data());
    if (auto* error = xcb_request_check(x_.conn(), cookie)) {
        std::free(error);
        return false;
    }
    if (size_t(code - first_) * perCode_ + perCode_ <= map_.size())
        for (int l = 0; l < perCode_; ++l) map_[size_t(code - first_) * perCode_ + l] = syms[l];
    return true;
}

// Empties only the codes that still show the lent symbol; one that shows something else now
// belongs to another client. map() stands before `&& ok`, so one refusal does not keep the
// remaining codes from being emptied.
bool X11Keyboard::giveBack() {
    bool ok = true;
    const std::vector<xcb_keysym_t> none(perCode_, 0);
    for (auto [symbol, code] : lent_)
        if (stillLent(code, symbol)) ok = map(code, none) && ok;
    lent_.clear();
    xcb_flush(x_.conn());
    return ok;
}

void X11Keyboard::refresh() {
    const xcb_setup_t* setup = xcb_get_setup(x_.conn());
    first_ = setup->min_keycode;
    // Both ends count: codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto r = xcbReply(xcb_get_keyboard_mapping_reply(
        x_.conn(), xcb_get_keyboard_mapping(x_.conn(), first_, count), nullptr));
    // Without a reply the earlier copy stays in use.
    if (!r) return;
    perCode_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
    map_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r.get()));
    spare_.clear();
    // A lent code that now shows something else was taken over by another client.
    std::erase_if(lent_, [&](const auto& item) {
        const size_t at = size_t(item.second - first_) * perCode_;
        return perCode_ == 0 || at >= map_.size() || map_[at] != item.first;
    });
    for (int k = 0; perCode_ > 0 && k < count; ++k) {
        // Spare are the codes empty at every level, and those lent by this object: they show a
        // symbol but may be lent anew. This is why lent_ is sorted out first.
        bool empty = true;
        for (int l = 0; l < perCode_; ++l) empty = empty && map_[k * perCode_ + l] == 0;
        const auto code = xcb_keycode_t(first_ + k);
        bool ours = false;
        for (auto [symbol, lent] : lent_) ours = ours || lent == code;
        if (empty || ours) spare_.push_back(code);
    }
}

// Returns 0 for a code outside the copy. A code below first_ gives a meaningless index, which is
// not used because the code is compared first.
uint32_t X11Keyboard::symbolAt(Key key) const {
    const size_t i = size_t(key.code - first_) * perCode_ + (key.shifted ? 1 : 0);
    return key.code >= first_ && i < map_.size() ? map_[i] : 0;
}

// The level is the outer loop, so an unshifted match anywhere beats a shifted one on an earlier
// key. Symbol 0 marks an empty place and is refused. Lent codes are found as well, since map()
// writes them into the copy.
std::optional<X11Keyboard::Key> X11Keyboard::find(uint32_t keysym) const {
    if (keysym == 0 || perCode_ == 0) return std::nullopt;
    // The first group's two levels; the unshifted level wins.
    for (int level = 0; level < std::min(perCode_, 2); ++level)
        for (size_t k = 0; k * perCode_ < map_.size(); ++k)
            if (map_[k * perCode_ + level] == keysym)
                return Key{xcb_keycode_t(first_ + k), level == 1};
    return std::nullopt;
}

// Tries a code already lent to the symbol, then the keyboard's own keys, then a spare code.
std::optional<X11Keyboard::Key> X11Keyboard::keyFor(uint32_t keysym) {
    if (auto lent = lent_.find(keysym); lent != lent_.end()) {
        auto current = serverSymbols(lent->second);
        if (!current.empty() && current[0] == keysym) return Key{lent->second, false};
        // Another client mapped something else there: the code is its now, not spare.
        const size_t at = size_t(lent->second - first_) * perCode_;
        // Brings the copy up to date, so that find() below sees what the other client put there.
        if (current.size() == size_t(perCode_) && at + perCode_ <= map_.size())
            std::copy(current.begin(), current.end(), map_.begin() + long(at));
        std::erase(spare_, lent->second);
        lent_.erase(lent);
    }
    if (auto own = find(keysym)) return own;
    if (perCode_ == 0) return std::nullopt;
    // Spare codes are lent in turn, so a character just typed keeps its code for a while
    // (a client may read the map after the key event has arrived).
    while (!spare_.empty()) {
        // The counter keeps growing and wraps at the current size: with 3 spare codes, a count of
        // 4 picks index 1.
        const size_t at = nextSpare_++ % spare_.size();
        const xcb_keycode_t code = spare_[at];
        auto current = serverSymbols(code);
        const bool ours = std::any_of(lent_.begin(), lent_.end(),
                                      [&](const auto& item) { return item.second == code; });
        const bool empty =
            std::all_of(current.begin(), current.end(), [](xcb_keysym_t s) { return s == 0; });
        // No reply needs its own test, because all_of is true for an empty list. A pass either
        // returns or removes a code, so the loop ends.
        if (current.empty() || (!empty && !ours)) {
            spare_.erase(spare_.begin() + long(at));  // taken by another client meanwhile
            continue;
        }
        // The code's former symbol gives it up first, so no two symbols in lent_ share a code.
        std::erase_if(lent_, [code](const auto& item) { return item.second == code; });
        std::vector<xcb_keysym_t> syms(perCode_, 0);
        syms[0] = keysym;
        // The same symbol on both levels makes the key type it with or without Shift.
        if (perCode_ > 1) syms[1] = keysym;
        if (!map(code, syms)) return std::nullopt;
        lent_[keysym] = code;
        return Key{code, false};
    }
    return std::nullopt;
}

// Characters from 0x100 on become 0x1000000 plus the code point, X's form for Unicode symbols:
// U+20AC gives 0x10020AC.
std::vector<uint32_t> X11Keyboard::symbolsOf(std::string_view text) {
    if (text == "\r\n" || text == "\n" || text == "\r") return {XK_Return};
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = nextCodePoint(text, i);
        if (cp == '\t')
            out.push_back(XK_Tab);
        else if (cp == '\n' || cp == '\r')
            out.push_back(XK_Return);
        else if (cp < 0x20 || cp == 0x7F)
            continue;  // other control characters type nothing
        else if (cp < 0x100)
            out.push_back(cp);  // Latin-1 symbols are their code points
        else
            out.push_back(0x1000000 | cp);
    }
    return out;
}

// Letters are listed in lower case, so find() meets them at the unshifted level, which keysFor()
// requires before it keeps the event's own key. A code not in the table gives nothing, and
// keysFor() then depends on the text.
std::optional<uint32_t> X11Keyboard::symbolOfCode(int code) {
    static const std::map<int, uint32_t> table = {
        {0, 'a'},           {1, 's'},        {2, 'd'},         {3, 'f'},        {4, 'h'},
        {5, 'g'},           {6, 'z'},        {7, 'x'},         {8, 'c'},        {9, 'v'},
        {11, 'b'},          {12, 'q'},       {13, 'w'},        {14, 'e'},       {15, 'r'},
        {16, 'y'},          {17, 't'},       {31, 'o'},        {32, 'u'},       {34, 'i'},
        {35, 'p'},          {37, 'l'},       {38, 'j'},        {40, 'k'},       {45, 'n'},
        {46, 'm'},          {18, '1'},       {19, '2'},        {20, '3'},       {21, '4'},
        {23, '5'},          {22, '6'},       {26, '7'},        {28, '8'},       {25, '9'},
        {29, '0'},          {24, '='},       {27, '-'},        {30, ']'},       {33, '['},
        {39, '\''},         {41, ';'},       {42, '\\'},       {43, ','},       {44, '/'},
        {47, '.'},          {50, '`'},       {36, XK_Return},  {48, XK_Tab},    {49, ' '},
        {51, XK_BackSpace}, {53, XK_Escape}, {117, XK_Delete}, {115, XK_Home},  {119, XK_End},
        {116, XK_Prior},    {121, XK_Next},  {123, XK_Left},   {124, XK_Right}, {125, XK_Down},
        {126, XK_Up},       {122, XK_F1},    {120, XK_F2},     {99, XK_F3},     {118, XK_F4},
        {96, XK_F5},        {97, XK_F6},     {98, XK_F7},      {100, XK_F8},    {101, XK_F9},
        {109, XK_F10},      {103, XK_F11},   {111, XK_F12},
    };
    auto it = table.find(code);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Covers the Latin-1 letters. 0xD7 and 0xF7, the multiplication and division signs, lie among them
// but have no case.
bool X11Keyboard::isLetter(uint32_t keysym) {
    return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z') ||
           (keysym >= 0xC0 && keysym <= 0xFE && keysym != 0xD7 && keysym != 0xF7);
}

}  // namespace zuroru::adapters
