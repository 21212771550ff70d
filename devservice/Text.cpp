/*
 * Converts text for URLs, cookies, HTML and tokens, without shared mutable state. parseQuery()
 * builds on percentDecode(), and splitPath() supplies the query part it expects, without the
 * question mark.
 */
#include "Text.h"

#include <cstdio>

namespace devservice {

std::string hex64(std::uint64_t value) {
    // Sixteen digits, zero-padded, and the terminator.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
    return buf;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two characters after the sign. %2F gives 2 * 16 + 15 = 47, a slash; a cut-off %2
        // or a bad %zz is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // Only a literal plus becomes a space; %2B was decoded above and stays a plus.
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a digit index of 0 to 15: 0xC3 becomes %C3.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> items;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        // Moves past this piece; without a further separator the view becomes empty and the loop
        // ends.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) continue;
        // Splitting comes before decoding, so an encoded & or = stays inside its value. Only the
        // first = counts: a=b=c gives a the value b=c, and a bare name gets an empty value.
        const size_t eq = piece.find('=');
        const std::string name = percentDecode(piece.substr(0, eq), true);
        const std::string value =
            eq == std::string_view::npos ? "" : percentDecode(piece.substr(eq + 1), true);
        items.emplace(name, value);  // emplace keeps the first
    }
    return items;
}

std::pair<std::string, std::string> splitPath(const std::string& path) {
    // Only the first question mark splits; /a?b=1?2 gives /a and b=1?2.
    const size_t q = path.find('?');
    if (q == std::string::npos) return {path, ""};
    return {path.substr(0, q), path.substr(q + 1)};
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t semi = header.find(';');
        std::string_view piece = header.substr(0, semi);
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        const size_t eq = piece.find('=');
        // The name must match exactly, case included, and the first match wins. The value is
        // returned without decoding; a piece without = is skipped.
        if (eq != std::string_view::npos && piece.substr(0, eq) == name)
            return std::string(piece.substr(eq + 1));
    }
    return std::nullopt;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    // One pass over the input, so the ampersands it adds are not escaped again. Calling it twice
    // on the same text would escape them twice.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace devservice
