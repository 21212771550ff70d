#pragma once
// Small text helpers of the stand-in: URL pieces, cookies, HTML escaping.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devservice {

std::string hex64(std::uint64_t value);

// Decodes %XX escapes; with `plusIsSpace` a "+" becomes a space (form and query encoding).
// An escape that is not two hexadecimal digits is kept as written.
std::string percentDecode(std::string_view text, bool plusIsSpace);
// Encodes every byte except ASCII letters, digits and "-._~".
std::string percentEncode(std::string_view text);

// Query text ("a=1&b=x%20y", without "?") to decoded items; the first of a repeated name wins.
std::map<std::string, std::string> parseQuery(std::string_view query);

// Splits a server path into the route (before "?") and the query text (after it).
std::pair<std::string, std::string> splitPath(const std::string& path);

// Value of the cookie `name` in a Cookie header; absent when the header does not carry it.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

std::string htmlEscape(std::string_view text);

}  // namespace devservice
