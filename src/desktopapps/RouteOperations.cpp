// The route's operations: one row each, and their handlers, which read the typed request,
// call the host's part that does the work, and make the answer record.
#include "desktopapps/RouteDispatcher.h"

namespace zuroru {

using nlohmann::json;
using platform::AppAccess;
using std::chrono::milliseconds;

const std::vector<RouteDispatcher::Operation>& RouteDispatcher::operations() {
    using P = Permission;
    using R = RouteDispatcher;
    static const std::vector<Operation> table = {
        {"frame", AppAccess::see, P::capture, &R::frame},
        {"launch", AppAccess::see, P::capture, &R::launch},
        {"click", AppAccess::use, P::input, &R::click},
        {"scroll", AppAccess::use, P::input, &R::scroll},
        {"type", AppAccess::use, P::input, &R::type},
        {"key", AppAccess::use, P::input, &R::key},
        {"windows", AppAccess::see, P::none, &R::windows},
        {"quit", AppAccess::use, P::none, &R::quit},
        {"state", std::nullopt, P::none, &R::state},
    };
    return table;
}

json RouteDispatcher::state(const Query& q) {
    const std::string app = route::value(q, "app");
    json s = screenState(AppLibrary::isAppName(app) ? app : "");
    return answer(screenWord(s), app,
                  {{"locked", s["locked"]},
                   {"asleep", s["asleep"]},
                   {"front", s["front"]},
                   {"screen_recording", s["screen_recording"]},
                   {"accessibility", s["accessibility"]},
                   {"input_mode", word(ctx_.inputMode())}});
}

json RouteDispatcher::windows(const Query& q) {
    const std::string app = route::value(q, "app");
    json list = json::array();
    for (const auto& w : p_.windows.list(app))
        list.push_back(
            {{"id", w.id}, {"title", w.title}, {"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}});
    return answer(p_.library.instances(app).empty() ? "not_running" : "ok", app,
                  {{"windows", list}});
}

json RouteDispatcher::launch(const Query& q) {
    const LaunchResult launched = p_.launcher.launch(route::launchRequest(q, ctx_.inputMode()));
    FrameRequest frame = route::frameRequest(q);
    frame.app = launched.bundle;  // the id actually launched, also for a launch by path
    ctx_.sleep(milliseconds(300));
    return frameAnswer(frame, {{"launched", true}, {"was_running", launched.wasRunning}});
}

json RouteDispatcher::quit(const Query& q) {
    const QuitRequest request = route::quitRequest(q);
    const QuitResult r = p_.launcher.quit(request);
    return answer(r.quit ? "ok" : "error", request.app, {{"quit", r.quit}, {"message", r.message}});
}

json RouteDispatcher::frame(const Query& q) {
    return frameAnswer(route::frameRequest(q), json::object());
}

json RouteDispatcher::click(const Query& q) {
    const InputMode mode = route::inputMode(q, ctx_.inputMode());
    const PointerRequest r = route::pointerRequest(q, p_.windows.lastFrame(route::value(q, "app")));
    return inputAnswer(q, mode, milliseconds(150),
                       mode == InputMode::inside ? "pid" : ctx_.systemWideWord(),
                       [&] { return p_.pointer.click(r, mode); });
}

json RouteDispatcher::scroll(const Query& q) {
    const InputMode mode = route::inputMode(q, ctx_.inputMode());
    const ScrollRequest r = route::scrollRequest(q, p_.windows.lastFrame(route::value(q, "app")));
    return inputAnswer(q, mode, milliseconds(120), ctx_.systemWideWord(),
                       [&] { return p_.pointer.scroll(r, mode); });
}

json RouteDispatcher::type(const Query& q) {
    const InputMode mode = route::inputMode(q, ctx_.inputMode());
    const TypeRequest r = route::typeRequest(q);
    return inputAnswer(q, mode, milliseconds(80),
                       mode == InputMode::inside ? "pid" : ctx_.systemWideWord(),
                       [&] { return p_.keyboard.typeText(r, mode); });
}

json RouteDispatcher::key(const Query& q) {
    const InputMode mode = route::inputMode(q, ctx_.inputMode());
    const KeyRequest r = route::keyRequest(q);
    return inputAnswer(q, mode, milliseconds(120),
                       mode == InputMode::inside ? "pid" : ctx_.systemWideWord(),
                       [&] { return p_.keyboard.key(r, mode); });
}

}  // namespace zuroru
