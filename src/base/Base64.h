#pragma once
// Base64 of the standard alphabet, with padding. Decoding is strict: GLib's decoder skips stray
// characters, which would read damage as data.
#include <optional>
#include <string>
#include <string_view>

namespace zuroru::base {

std::string base64Encode(std::string_view bytes);
// The URL-safe alphabet ("-" and "_" for "+" and "/") without padding.
std::string base64UrlEncode(std::string_view bytes);
// The bytes, or absent unless `text` is whole groups of four characters of the alphabet with at
// most two "=" at the end. The empty text decodes to no bytes.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace zuroru::base
