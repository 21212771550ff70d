#pragma once
// Text for the wire and the screen: JSON needs valid UTF-8, while file names, tool output and
// window titles may carry any bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuroru::device {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validText(std::string text);

// Bytes inspected for zero bytes by decodeText.
inline constexpr size_t binaryScanBytes = 8000;

// Text when the bytes are UTF-8 without zero bytes in their first binaryScanBytes (up to three
// cut bytes at the end are dropped); absent when they look binary.
std::optional<std::string> decodeText(std::string_view bytes);

}  // namespace zuroru::device
