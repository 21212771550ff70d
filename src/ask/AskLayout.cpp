/*
 * Works out the Ask panel's measurements by plain arithmetic, without measuring fonts: rows of
 * text give the answer's height, which in turn gives the panel's range of heights.
 */
#include "ask/AskLayout.h"

#include <algorithm>

#include "base/Graphemes.h"

namespace zuroru {

double AskLayout::height(const std::string& text) {
    size_t rows = 0, from = 0;
    while (true) {
        size_t end = text.find('\n', from);
        std::string_view line(text.data() + from,
                              (end == std::string::npos ? text.size() : end) - from);
        // Rounds up: 78 graphemes give 155 / 78 = 1 row, 79 give 2, and an empty line is raised
        // from 0 to 1.
        rows += std::max<size_t>(1, (base::graphemeCount(line) + 77) / 78);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    // One row comes to 27 and is raised to 40, two give 46, and twenty give 388, cut to 380.
    return std::clamp(rows * 19.0 + 8, minAnswerHeight, maxAnswerHeight);
}

AskLayout::Heights AskLayout::panelHeights(double base, const std::optional<std::string>& answer) {
    if (!answer) return {base, base, base};
    // base already contains the smallest answer area, hence the subtraction: an answer 46 high
    // adds 6.
    return {base, base + height(*answer) - minAnswerHeight,
            base + maxAnswerHeight - minAnswerHeight};
}

AskLayout::Point AskLayout::origin(double areaX, double areaY, double areaWidth, double areaHeight,
                                   double w, double) {
    // With y growing downwards the panel's top sits 18 % of the height below the area's top.
    return {areaX + areaWidth / 2 - w / 2, areaY + topFraction * areaHeight};
}

}  // namespace zuroru
