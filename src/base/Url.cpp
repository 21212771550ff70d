/*
 * Splits an absolute URL into its parts, joins the parts back into text, and escapes or decodes
 * single pieces. Url::parse takes the scheme, the authority, the fragment, the query and then the
 * path, and returns nothing at the first broken rule. The authority is judged strictly and kept as
 * written, while path, query and fragment are repaired by escaping. Url::str joins the stored
 * fields without escaping them, so a caller that sets a field by hand must encode it first.
 */
#include "base/Url.h"

namespace zuroru::base {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
// The bound i + 2 < size makes both digits readable, so "%4" at the end of the text is no escape.
// The caller must pass an i inside s.
bool isEscapeAt(std::string_view s, size_t i) {
    return s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
}

void appendEscaped(std::string& out, unsigned char byte) {
    static const char* hex = "0123456789ABCDEF";
    out += '%';
    // The byte is unsigned, so both halves stay within 0 to 15: 0xC3 gives "C" (12) and "3", hence
    // "%C3".
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

// True when every character is unreserved, a sub-delimiter, a valid escape or in `extra`.
bool isValidComponent(std::string_view s, std::string_view extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (!isEscapeAt(s, i)) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Keeps what a path, query or fragment may hold literally and escapes everything else.
std::string normalizeComponent(std::string_view s, std::string_view extra) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A valid escape is copied as it is, so normalizing twice changes nothing: "%20" stays
        // "%20". A stray "%" falls through to the last branch, and "5%" becomes "5%25".
        if (c == '%' && isEscapeAt(s, i)) {
            out.append(s.substr(i, 3));
            i += 2;
        } else if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) {
            out += c;
        } else {
            appendEscaped(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

bool parseAuthority(std::string_view authority, Url& url) {
    // The cut is at the first "@". A second one ends up in the host part, where isValidComponent
    // refuses it.
    if (auto at = authority.find('@'); at != std::string_view::npos) {
        url.userinfo = std::string(authority.substr(0, at));
        url.hasUserinfo = true;
        if (!isValidComponent(url.userinfo, ":")) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    // Brackets let a host contain colons, which would otherwise be taken for the port mark. Only
    // the characters are checked, not the form of the address.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        auto literal = authority.substr(1, close - 1);
        if (literal.empty()) return false;
        for (char c : literal)
            if (!isHex(c) && c != ':' && c != '.') return false;
        url.host = std::string(literal);
        auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        // The last colon splits off the port. In "a:1:2" the host part is "a:1", whose colon is
        // not allowed, so the authority fails.
        auto colon = authority.rfind(':');
        auto host = authority.substr(0, colon);
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
        if (!isValidComponent(host, "")) return false;
        url.host = std::string(host);
    }
    // An empty port, as in "host:", is accepted and leaves port at -1.
    if (!portText.empty()) {
        // At most five digits keep the sum under 100000, so the int cannot overflow before the
        // range check.
        if (portText.size() > 5) return false;
        int port = 0;
        for (char c : portText) {
            if (!isDigit(c)) return false;
            port = port * 10 + (c - '0');
        }
        if (port > 65535) return false;
        url.port = port;
    }
    return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Checked before the text is split, because normalizeComponent would otherwise escape such
        // bytes and let them pass.
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    }
    auto colon = text.find(':');
    // Text without a colon, empty text included, returns before text[0] is read.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    Url url;
    for (char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    url.scheme = asciiLower(text.substr(0, colon));
    auto rest = text.substr(colon + 1);

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?#");
        auto authority = rest.substr(0, end);
        url.hasHost = true;
        if (!parseAuthority(authority, url)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }

    std::string_view fragment;
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        url.hasFragment = true;
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = normalizeComponent(rest.substr(question + 1), ":@/?");
        url.hasQuery = true;
        rest = rest.substr(0, question);
    }
    url.path = normalizeComponent(rest, ":@/");
    if (url.hasFragment) url.fragment = normalizeComponent(fragment, ":@/?");
    return url;
}

std::string Url::str() const {
    std::string out = scheme + ":";
    if (hasHost) {
        out += "//";
        if (hasUserinfo) out += userinfo + "@";
        // parse stores a bracketed host without its brackets and accepts a colon in no other host,
        // so the colon tells when to put them back.
        if (host.find(':') != std::string::npos)
            out += "[" + host + "]";
        else
            out += host;
        if (port >= 0) out += ":" + std::to_string(port);
    }
    out += path;
    if (hasQuery) out += "?" + query;
    if (hasFragment) out += "#" + fragment;
    return out;
}

std::optional<std::string> Url::queryItem(std::string_view name) const {
    if (!hasQuery) return std::nullopt;
    std::string_view rest = query;
    while (true) {
        auto amp = rest.find('&');
        // Items are split before decoding, so an escaped "&" stays inside its value: "a=1%262&b=3"
        // gives "1&2" for "a". With no "&" left, substr takes the whole rest.
        auto item = rest.substr(0, amp);
        auto eq = item.find('=');
        auto rawName = item.substr(0, eq);
        auto decodedName = percentDecode(rawName).value_or(std::string(rawName));
        if (decodedName == name) {
            if (eq == std::string_view::npos) return std::string();
            auto rawValue = item.substr(eq + 1);
            return percentDecode(rawValue).value_or(std::string(rawValue));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(amp + 1);
    }
}

std::string Url::appendingPathComponent(std::string_view path, std::string_view component) {
    std::string out(path);
    if (out.empty() || out.back() != '/') out += '/';
    out += component;
    return out;
}

// Unlike normalizeComponent this escapes "%" too, unless `keep` holds it, so text already encoded
// is encoded again: "%20" becomes "%2520".
std::string percentEncode(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isAlpha(c) || isDigit(c) || keep.find(c) != std::string_view::npos)
            out += c;
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string percentEncodeQueryValue(std::string_view text) {
    return percentEncode(text, "-._~");
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (!isEscapeAt(text, i)) return std::nullopt;
        // For "%2F" this is 2 * 16 + 15 = 47, the code of "/".
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace zuroru::base
