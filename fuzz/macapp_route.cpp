// The desktop-app route over any query, on doubles with a virtual clock: every request is
// answered or declined without a crash, an answer is always a record with "ok" and "state",
// and input never leaves a key or a button held.
#include <cmath>

#include "FuzzCheck.h"
#include "fakes/FakeMacApps.h"

using namespace zuroru;

namespace {

struct Desk {
    Desk() {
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
    fakes::MacAppsRig rig;
};

int held(const std::vector<std::string>& events, const std::string& down, const std::string& up) {
    int n = 0;
    for (const auto& e : events) {
        if (e.find(down) != std::string::npos) ++n;
        if (e.find(up) != std::string::npos) --n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Desk desk;
    auto& rig = desk.rig;
    // What the doubles record would otherwise grow with every input.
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
    const auto answer = rig.host->route("/macapp?" + std::string(fuzz::text(data, size)));
    rig.mainQueue.drain();
    if (answer) {
        FUZZ_CHECK(answer->body.is_object());
        if (answer->status == 200) {
            FUZZ_CHECK(answer->body.contains("ok") && answer->body.contains("state"));
        }
    }
    FUZZ_CHECK(held(rig.input.events, "key down", "key up") == 0);
    FUZZ_CHECK(held(rig.input.events, " down ", " up ") == 0);
    return 0;
}
