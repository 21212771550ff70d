#pragma once
// A parsed absolute URL (RFC 3986), with the pieces the trust rules look at.
#include <optional>
#include <string>
#include <string_view>

namespace zuroru::base {

struct Url {
    std::string scheme;    // lower case
    std::string userinfo;  // before "@" in the authority; meaningful when hasUserinfo
    std::string host;      // as written, without brackets; empty when there is none
    int port = -1;         // -1 when not given
    std::string path;      // still percent-encoded
    std::string query;     // without "?"; empty when absent
    std::string fragment;  // without "#"
    bool hasUserinfo = false;
    bool hasQuery = false;
    bool hasFragment = false;
    bool hasHost = false;  // an authority ("//") was present

    // Parses an absolute URL; absent when the text is not one. Control characters anywhere, a
    // malformed authority (a host or user part with characters a URL does not allow there, such
    // as "\"), or a bad port make it fail. Spaces, non-ASCII bytes and other characters a URL
    // may not carry literally are percent-encoded in the path, query and fragment.
    static std::optional<Url> parse(std::string_view text);
    // The text form.
    std::string str() const;
    // Value of the first query item named `name`, percent-decoded ("+" stays "+"). An item
    // without "=" has the empty value; an escape that does not decode is kept as written.
    std::optional<std::string> queryItem(std::string_view name) const;
    // Path with one more component: "" or "/" + "a" gives "/a", "/x" + "a" gives "/x/a".
    static std::string appendingPathComponent(std::string_view path, std::string_view component);

    bool operator==(const Url&) const = default;
};

// Percent-encodes every byte except ASCII letters, digits and the characters in `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = "");
// Percent-encodes as a URL query value (letters, digits and -._~ kept; everything else encoded).
std::string percentEncodeQueryValue(std::string_view text);
// Decodes %XX escapes; absent when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);
// ASCII lower case; other bytes unchanged.
std::string asciiLower(std::string_view text);

}  // namespace zuroru::base
