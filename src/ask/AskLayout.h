#pragma once
// Sizes and styled text of the Ask panel's answer.
#include <optional>
#include <string>

namespace zuroru {

struct AskLayout {
    static constexpr double panelWidth = 600, panelHeight = 120;
    static constexpr double topFraction = 0.18;  // of the visible height, above the panel
    static constexpr double minAnswerHeight = 40, maxAnswerHeight = 380;

    // Height of the answer area: rows of 78 characters per line (at least one per line),
    // 19 points a row plus 8, kept within 40…380.
    static double height(const std::string& text);
    // The panel's heights as the user resizes it: its width stays, and only the answer area
    // takes a new height, within 40…380; without an answer on display it keeps its height.
    // `base` is the panel's height with the answer area at its smallest (or with none);
    // `natural` is where it goes when an answer arrives, the answer area at height(answer).
    struct Heights {
        double min, natural, max;
    };
    static Heights panelHeights(double base, const std::optional<std::string>& answer);
    // The answer as Pango markup: inline Markdown (bold, italics, code, http(s) links) styled,
    // everything else (headings, lists, quotes, raw HTML) shown as written, line breaks kept.
    static std::string markup(const std::string& text);
    // Where the panel goes in a visible area (x, y, width, height; y grows downwards): centred
    // across, its top 18 % of the height below the area's top.
    struct Point {
        double x, y;
    };
    static Point origin(double areaX, double areaY, double areaWidth, double areaHeight,
                        double panelWidth, double panelHeight);
};

}  // namespace zuroru
