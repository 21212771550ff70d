#pragma once
// Text for the wire and the screen: JSON needs valid UTF-8, while file names, tool output and
// window titles may carry any bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuroru::device {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validText(std::string text);

// Bytes inspected for zero bytes by decodeText.
inline constexpr size_t binaryScanBytes = 8000;

// Text when the bytes are UTF-8 without zero bytes in their first binaryScanBytes; absent when
// they look binary. When the bytes were `cut` from a longer whole, up to three bytes of a
// character cut in two at the end are dropped; a whole file must be valid to its last byte.
std::optional<std::string> decodeText(std::string_view bytes, bool cut);

// The string argument `name` of a command, absent when missing or not a string.
std::optional<std::string> stringArg(const nlohmann::json& args, const char* name);

}  // namespace zuroru::device
