#pragma once
// The desktop-app page script (src/desktopapps/scripts/), built into the program, by file name.
#include <string_view>

namespace zuroru {

// The text of the embedded file `name` (for example "macapps.js"); empty when there is none.
std::string_view macAppsEmbeddedText(std::string_view name);

}  // namespace zuroru
