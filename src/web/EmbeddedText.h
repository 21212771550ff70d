#pragma once
// Text files built into the program (the page scripts in src/*/scripts/), by file name.
#include <string_view>

namespace zuroru {

// The text of the embedded file `name` (for example "bridge.js"); empty when there is none.
std::string_view embeddedText(std::string_view name);

}  // namespace zuroru
