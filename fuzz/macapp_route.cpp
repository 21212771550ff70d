// The desktop-app route over any query, on doubles with a virtual clock: every request is
// answered or declined without a crash, an answer is always a record with "ok" and "state",
// and input never leaves a key or a button held.
#include "FuzzCheck.h"
#include "MacAppDesk.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MacAppDesk desk;
    desk.reset();  // what the doubles record would otherwise grow with every input
    auto& rig = desk.rig;
    const auto answer = rig.route("/macapp?" + std::string(fuzz::text(data, size)));
    rig.mainQueue.drain();
    if (answer) {
        FUZZ_CHECK(answer->body.is_object());
        if (answer->status == 200) {
            FUZZ_CHECK(answer->body.contains("ok") && answer->body.contains("state"));
        }
    }
    FUZZ_CHECK(desk.nothingHeld());
    return 0;
}
