/*
 * Converts bytes to Base64 and back through GLib, with a strict check before decoding so that
 * malformed text yields nothing rather than partial bytes.
 */
#include "base/Base64.h"

#include <glib.h>

namespace zuroru::base {

namespace {

// Accepts whole groups of four with at most two = signs, all at the end: "YQ==" passes, "YQ=a" and
// "YQ" do not.
bool isStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // data after padding
        if (!(g_ascii_isalnum(c) || c == '+' || c == '/')) return false;
    }
    return padding <= 2;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

// Yields the unpadded URL alphabet: "a" becomes "YQ". base64Decode does not accept this form when
// padding is missing or - or _ occurs.
std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    for (char c : base64Encode(bytes)) {
        if (c == '=') continue;
        out.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // GLib's decoder skips characters it does not know instead of reporting them, so the check has
    // to come first.
    if (!isStrictBase64(text)) return std::nullopt;
    if (text.empty()) return std::string();
    // The decoder expects a terminated string, which a string_view does not promise.
    const std::string terminated(text);
    gsize length = 0;
    guchar* raw = g_base64_decode(terminated.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(raw), length);
    g_free(raw);
    return out;
}

}  // namespace zuroru::base
