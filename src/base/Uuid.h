#pragma once
#include <string>

namespace zuroru::base {

// A fresh random (version 4) UUID in its canonical 36-character upper-case text form.
std::string newUuid();
// True for a canonical 8-4-4-4-12 hexadecimal UUID text (either letter case).
bool isUuid(const std::string& text);

}  // namespace zuroru::base
