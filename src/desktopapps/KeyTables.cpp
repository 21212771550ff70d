/*
 * Turns the words and characters of a request into key codes and modifier flags. keys() is the
 * base table; shifted() leads a character back to an entry of keys(), and strokeFor() joins the
 * two. The flags() overloads read the forms a modifier value may come in. Everything here is a
 * pure lookup: input it does not know gives 0 and no error, so a caller that must refuse an
 * unknown name has to search keys() itself.
 */
#include "desktopapps/KeyTables.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/InputSynth.h"

namespace zuroru::keyboard {

namespace modifier = platform::modifier;

// The names are in lower case and matched exactly, so callers lower a key name first. Several
// names may share a code: "backspace" and "delete" are both 51, while "forwarddelete" is 117. The
// std::less<> comparison lets a string_view be searched for without building a string.
const std::map<std::string, int, std::less<>>& keys() {
    static const std::map<std::string, int, std::less<>> table = {
        // letters
        {"a", 0},
        {"s", 1},
        {"d", 2},
        {"f", 3},
        {"h", 4},
        {"g", 5},
        {"z", 6},
        {"x", 7},
        {"c", 8},
        {"v", 9},
        {"b", 11},
        {"q", 12},
        {"w", 13},
        {"e", 14},
        {"r", 15},
        {"y", 16},
        {"t", 17},
        {"o", 31},
        {"u", 32},
        {"i", 34},
        {"p", 35},
        {"l", 37},
        {"j", 38},
        {"k", 40},
        {"n", 45},
        {"m", 46},
        // digits
        {"1", 18},
        {"2", 19},
        {"3", 20},
        {"4", 21},
        {"5", 23},
        {"6", 22},
        {"7", 26},
        {"8", 28},
        {"9", 25},
        {"0", 29},
        // punctuation
        {"=", 24},
        {"-", 27},
        {"]", 30},
        {"[", 33},
        {"'", 39},
        {";", 41},
        {"\\", 42},
        {",", 43},
        {"/", 44},
        {".", 47},
        {"`", 50},
        // named keys
        {"enter", kReturn},
        {"return", kReturn},
        {"tab", 48},
        {"space", 49},
        {" ", 49},
        {"backspace", 51},
        {"delete", 51},
        {"escape", 53},
        {"esc", 53},
        {"forwarddelete", 117},
        {"home", 115},
        {"end", 119},
        {"pageup", 116},
        {"pagedown", 121},
        {"arrowleft", 123},
        {"left", 123},
        {"arrowright", 124},
        {"right", 124},
        {"arrowdown", 125},
        {"down", 125},
        {"arrowup", 126},
        {"up", 126},
        {"f1", 122},
        {"f2", 120},
        {"f3", 99},
        {"f4", 118},
        {"f5", 96},
        {"f6", 97},
        {"f7", 98},
        {"f8", 100},
        {"f9", 101},
        {"f10", 109},
        {"f11", 103},
        {"f12", 111},
    };
    return table;
}

// Each value must itself be in keys(), or strokeFor() finds no key for the character.
const std::map<std::string, std::string, std::less<>>& shifted() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"!", "1"},  {"@", "2"}, {"#", "3"},  {"$", "4"}, {"%", "5"}, {"^", "6"}, {"&", "7"},
        {"*", "8"},  {"(", "9"}, {")", "0"},  {"_", "-"}, {"+", "="}, {"{", "["}, {"}", "]"},
        {"|", "\\"}, {":", ";"}, {"\"", "'"}, {"<", ","}, {">", "."}, {"?", "/"}, {"~", "`"},
    };
    return table;
}

uint64_t flags(const nlohmann::json& mods) {
    // Only whole numbers count as a mask: 8 is Shift, while 8.0, true and null give no modifier.
    if (mods.is_number_integer()) return flags(mods.get<int64_t>());
    if (mods.is_string()) return flags(mods.get<std::string>());
    return 0;
}

// The bits add up: 12 is 4 and 8, so Command with Shift. Bits above 8 are ignored.
uint64_t flags(int64_t v) {
    uint64_t f = 0;
    if (v & 1) f |= modifier::option;
    if (v & 2) f |= modifier::control;
    if (v & 4) f |= modifier::command;
    if (v & 8) f |= modifier::shift;
    return f;
}

// " Cmd, SHIFT" gives Command and Shift: case and the blanks around a word do not matter, and an
// unknown word adds nothing.
uint64_t flags(const std::string& words) {
    uint64_t f = 0;
    std::string text = words;
    // The unsigned char matters: tolower is undefined for the negative values that bytes of
    // non-ASCII text may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::istringstream list(text);
    for (std::string word; std::getline(list, word, ',');) {
        const auto first = word.find_first_not_of(" \t\r\n\f\v");
        // An empty piece, as in "cmd,,shift", must be skipped here, since substr would throw for a
        // start of npos.
        if (first == std::string::npos) continue;
        word = word.substr(first, word.find_last_not_of(" \t\r\n\f\v") - first + 1);
        if (word == "cmd" || word == "command" || word == "meta") f |= modifier::command;
        if (word == "shift") f |= modifier::shift;
        if (word == "alt" || word == "opt" || word == "option") f |= modifier::option;
        if (word == "ctrl" || word == "control") f |= modifier::control;
    }
    return f;
}

Stroke strokeFor(std::string_view character) {
    // The plain table comes first, so a character with a key of its own gets no Shift. "a" gives
    // code 0 without Shift, "A" gives code 0 with it, and "?" goes through "/" to code 44 with
    // Shift.
    if (auto it = keys().find(character); it != keys().end()) return {it->second, 0};
    // Only ASCII letters have a lower-case form in the table.
    if (character.size() == 1 && std::isupper(static_cast<unsigned char>(character[0]))) {
        const char lower[] = {char(std::tolower(static_cast<unsigned char>(character[0]))), 0};
        if (auto it = keys().find(lower); it != keys().end()) return {it->second, modifier::shift};
    }
    if (auto base = shifted().find(character); base != shifted().end())
        if (auto it = keys().find(base->second); it != keys().end())
            return {it->second, modifier::shift};
    // Code 0 is also the key of "a", so this result equals the one for "a". The caller must send
    // the character's text along with the stroke to tell them apart.
    return {0, 0};
}

}  // namespace zuroru::keyboard
