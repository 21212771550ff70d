#pragma once
// The keyboard's words for the Mac app host: key names and characters to the virtual key codes
// of the ANSI layout, the characters typed with Shift, and the request's modifiers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuroru::keyboard {

inline constexpr int kReturn = 36;

// 81 names and characters: letters, digits, punctuation, named keys.
const std::map<std::string, int, std::less<>>& keys();
// 21 characters typed with Shift, each to the unshifted character of its key.
const std::map<std::string, std::string, std::less<>>& shifted();

// The modifier flags of a request's "mods": an integer mask (1 Option, 2 Control, 4 Command,
// 8 Shift) or a comma-separated word list; anything else is no modifier.
uint64_t flags(const nlohmann::json& mods);
uint64_t flags(int64_t mask);
uint64_t flags(const std::string& words);

// The key that types one user-perceived character, with Shift when it needs it; characters
// with no key of their own are key code 0 (the character travels as the event's text).
struct Stroke {
    int code = 0;
    uint64_t flags = 0;
    bool operator==(const Stroke&) const = default;
};
Stroke strokeFor(std::string_view character);

}  // namespace zuroru::keyboard
