/*
 * Decodes each sequence to its code point and judges it by value, refusing the text at the first
 * bad sequence; empty input is valid.
 */
#include "base/Utf8.h"

#include <cstdint>

namespace zuroru::base {

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t min;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // end - p counts the lead byte too, so a three-byte form (extra is 2) needs at least 3
        // bytes left; this keeps p[i] inside the text.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The bytes 0xC0 0x80 decode to 0, below their minimum of 0x80, so this overlong form
        // fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

std::string_view utf8PrefixOrEmpty(std::string_view bytes, size_t maxBytes) {
    auto prefix = bytes.substr(0, maxBytes);
    return isValidUtf8(prefix) ? prefix : std::string_view{};
}

}  // namespace zuroru::base
