#pragma once
// The key tables' virtual key codes (ANSI layout) and modifier flags as the kernel's evdev key
// codes, which a remote-desktop session presses.
#include <cstdint>
#include <optional>
#include <vector>

namespace zuroru::adapters::evdev {

// The evdev code of the key at that place on an ANSI keyboard; absent for codes no table uses.
std::optional<int> keyOf(int ansiCode);
// The left-hand modifier keys for the flags, in the order they are pressed: Shift, Control,
// Alt, Super.
std::vector<int> modifiersOf(uint64_t flags);

}  // namespace zuroru::adapters::evdev
