#pragma once
// Text for the wire and the screen: JSON needs valid UTF-8, while file names, tool output and
// window titles may carry any bytes.
#include <string>

namespace zuroru::device {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validText(std::string text);

}  // namespace zuroru::device
