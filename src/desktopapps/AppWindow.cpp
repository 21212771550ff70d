/*
 * Builds a window's JSON record, in which sheet_of appears only when the window is another's
 * sheet.
 */
#include "desktopapps/AppWindow.h"

namespace zuroru {

using nlohmann::json;

json AppWindow::record() const {
    json r = {{"id", id}, {"title", title}, {"pid", pid}, {"onscreen", onscreen},
              {"x", x},   {"y", y},         {"w", w},     {"h", h}};
    if (sheetOf) r["sheet_of"] = *sheetOf;
    return r;
}

}  // namespace zuroru
