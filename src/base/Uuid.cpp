/*
 * Makes random UUID text and checks whether a given text has the UUID form.
 */
#include "base/Uuid.h"

#include <array>
#include <cctype>
#include <random>

namespace zuroru::base {

std::string newUuid() {
    // One engine per thread, seeded at its first use there, so concurrent calls need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::array<uint8_t, 16> bytes;
    for (auto& b : bytes) b = uint8_t(engine());
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23,
        // the places isUuid tests.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0xF];
    }
    return out;
}

bool isUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace zuroru::base
