#pragma once
// What the tests' input probe (tests/apps/InputProbe.cpp) writes to its log, read back.
#include <optional>
#include <sstream>
#include <string>

namespace zuroru::testsupport {

// A widget of the probe: x, y, width and height in its window.
struct ProbeBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the probe's log last placed the widget `name` (a line "layout NAME X Y W H"); absent
// until it did.
inline std::optional<ProbeBox> probeLayout(const std::string& log, const std::string& name) {
    std::optional<ProbeBox> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, widget;
        ProbeBox b;
        if (words >> word >> widget >> b.x >> b.y >> b.w >> b.h && word == "layout" &&
            widget == name)
            found = b;
    }
    return found;
}

}  // namespace zuroru::testsupport
