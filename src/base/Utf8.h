#pragma once
// Strict UTF-8 validity: no overlong forms, no surrogates, nothing above U+10FFFF. Embedded
// NUL bytes are valid text.
#include <string_view>

namespace zuroru::base {

bool isValidUtf8(std::string_view bytes);

// The first `maxBytes` bytes of `bytes` when they form valid UTF-8, else the empty string (a cut
// inside a multi-byte character makes the whole prefix unreadable, by design).
std::string_view utf8PrefixOrEmpty(std::string_view bytes, size_t maxBytes);

}  // namespace zuroru::base
