#pragma once
// Pointer input: clicks and scrolls through accessibility, as events sent to the window alone,
// or system-wide once the window is in front; and the accessibility descent to the element
// under a point.
#include <optional>
#include <string>
#include <vector>

#include "desktopapps/AppWindows.h"
#include "desktopapps/HostContext.h"
#include "desktopapps/InputTargeting.h"
#include "desktopapps/RouteRequests.h"

namespace zuroru {

class PointerInput {
  public:
    using Element = platform::AccessibleElement::Ptr;

    PointerInput(HostContext& ctx, AppWindows& windows, InputTargeting& targeting)
        : ctx_(ctx), windows_(windows), targeting_(targeting) {}

    InputDone click(const PointerRequest& request, InputMode mode);
    InputDone scroll(const ScrollRequest& request, InputMode mode);

    // The request's point on the screen, inside the window.
    static ScreenPoint point(std::optional<double> x, std::optional<double> y, const AppWindow& w);
    // The elements from `root` down to the smallest one under the point (in the elements'
    // coordinates).
    static std::vector<Element> axPath(const Element& root, ScreenPoint p);

  private:
    // The point in the accessibility elements' coordinates: the screen's, or the window's own.
    ScreenPoint axPoint(const AppWindow& w, ScreenPoint p) const;
    std::optional<std::string> axClick(int64_t pid, const AppWindow& w, ScreenPoint p);
    std::optional<std::string> axScroll(int64_t pid, const AppWindow& w, ScreenPoint p, double dx,
                                        double dy);
    // Clicks at the point, sent to `window` alone or (0) system-wide while `w` is on top there.
    void postClicks(platform::MouseButton button, ScreenPoint p, const std::vector<int>& numbers,
                    const AppWindow& w, uint64_t window, InputSoFar soFar);

    HostContext& ctx_;
    AppWindows& windows_;
    InputTargeting& targeting_;
};

}  // namespace zuroru
