#pragma once
// A desktop of doubles for the fuzz targets that reach the desktop-app host: one app with a
// window on screen and one on another workspace that takes no sent events, and an accessibility
// tree with a text field, a scroll area and a button. Made once per run: reset() clears what
// the doubles record, so nothing grows from one input to the next.
#include "fakes/FakeMacApps.h"

namespace zuroru::fuzz {

struct MacAppDesk {
    MacAppDesk() {
        rig.run("calc", 42,
                {fakes::MacAppsRig::window(7, 100, 50, 400, 300, "Calc"),
                 fakes::MacAppsRig::window(8, 0, 0, 200, 100, "Other", false)});
        rig.windows.activationTakes = true;
        auto window = std::make_shared<fakes::FakeAccessibleWindow>(
            platform::Rect{100, 50, 400, 300}, "AXWindow");
        auto field = window->add({110, 60, 200, 20}, "AXTextField");
        field->editable = true;
        field->hit = 3;
        auto area = window->add({100, 100, 400, 250}, "AXScrollArea");
        area->verticalBar = std::make_shared<fakes::FakeAccessibleWindow>(
            platform::Rect{480, 100, 20, 250}, "AXScrollBar");
        area->add({120, 120, 50, 30}, "AXButton")->actionNames = {"AXPress"};
        window->focusedChild = field;
        rig.accessible.elements[42] = {window};
        rig.input.reaches[8] = platform::Reach::none;
    }

    void reset() {
        rig.input.events.clear();
        rig.input.keys.clear();
        rig.windows.activated.clear();
        rig.windows.closed.clear();
        rig.catalog.launched.clear();
        rig.catalog.terminated.clear();
        rig.capture.captured.clear();
        rig.capture.toolCaptured.clear();
        rig.capture.qualities.clear();
        rig.clock.clearSleeps();
    }

    // No key and no button left held by the input events so far.
    bool nothingHeld() const {
        return held("key down", "key up") == 0 && held(" down ", " up ") == 0;
    }

    fakes::MacAppsRig rig;

  private:
    int held(const std::string& down, const std::string& up) const {
        int n = 0;
        for (const auto& e : rig.input.events) {
            if (e.find(down) != std::string::npos) ++n;
            if (e.find(up) != std::string::npos) --n;
        }
        return n;
    }
};

}  // namespace zuroru::fuzz
