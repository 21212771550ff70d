#pragma once
// A parsed absolute URL (RFC 3986), with the pieces the trust rules look at.
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // as written, without brackets; empty when there is none
    int port = -1;       // -1 when not given
    std::string path;    // still percent-encoded
    std::string query;   // without "?"; empty when absent
    std::string fragment;
    bool hasQuery = false;
    bool hasHost = false;  // an authority ("//") was present

    // Parses an absolute URL; absent when the text is not one.
    static std::optional<Url> parse(std::string_view text);
    // The text form.
    std::string str() const;
    // Value of the first query item named `name`, percent-decoded ("+" stays "+").
    std::optional<std::string> queryItem(std::string_view name) const;
};

// Percent-encodes every byte except ASCII letters, digits and the characters in `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = "");
// Percent-encodes as a URL query value (letters, digits and -._~ kept; everything else encoded).
std::string percentEncodeQueryValue(std::string_view text);
// Decodes %XX escapes; absent when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace base
