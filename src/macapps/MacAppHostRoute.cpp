// The local route: parsing, the dispatcher, the answer record, the frame geometry memory and
// the screen state.
#include <cmath>
#include <set>

#include "base/Graphemes.h"
#include "core/PlatformWords.h"
#include "macapps/MacAppHost.h"

namespace zuroru {

using nlohmann::json;
using platform::AppAccess;

namespace {

const std::set<std::string> kOperations = {"frame", "launch",  "click", "scroll", "type",
                                           "key",   "windows", "quit",  "state"};
// Input needs screen recording as well as accessibility, because its answer carries a new frame.
const std::set<std::string> kInputs = {"click", "scroll", "type", "key"};
// These states make "ok" false in answer(). Others, such as "locked" or "not_running", describe a
// situation and leave it true.
const std::set<std::string> kFailed = {"error", "unreachable", "not_installed"};

// What an operation needs the person to have allowed for its app.
std::optional<AppAccess> consentNeeded(const std::string& op) {
    // The state operation can be asked without an app, so there is nobody's consent to look up.
    if (op == "state") return std::nullopt;
    if (op == "frame" || op == "launch" || op == "windows") return AppAccess::see;
    return AppAccess::use;  // input and quitting
}

// The pause between the input and the frame that answers it, so that the picture has a chance to
// show the effect.
std::chrono::microseconds settle(const std::string& op) {
    if (op == "click") return std::chrono::microseconds(150000);
    if (op == "scroll") return std::chrono::microseconds(120000);
    if (op == "type") return std::chrono::microseconds(80000);
    if (op == "key") return std::chrono::microseconds(120000);
    return std::chrono::microseconds(100000);
}

}  // namespace

// A missing key or a value of another type counts as false and does not throw, so records that
// leave a flag out can be tested directly.
bool MacAppHost::isTrue(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// queue_ reads its label from settings_, not from the moved-from parameter, so settings_ has to
// stay declared before queue_ in the class: members are initialised in declaration order.
MacAppHost::MacAppHost(Services services, Settings settings)
    : s_(std::move(services)), settings_(std::move(settings)), queue_(settings_.queueLabel) {}

MacAppHost::~MacAppHost() {
    stop_.request_stop();  // waits in queued work end at once
}

// The first character must be a letter or digit and "/" is not accepted, so a name can be neither
// a path nor look like an option: "org.example.Editor" passes, ".hidden", "-x" and "a/b" do not.
// The cast matters because isalnum is undefined for negative values.
bool MacAppHost::isAppName(std::string_view t) {
    if (t.empty() || t.size() > 200 || !std::isalnum(static_cast<unsigned char>(t[0])))
        return false;
    for (unsigned char c : t)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// Malformed requests get status 400. Other failures are answered with 200 and a state word in the
// body.
MacAppHost::Routed MacAppHost::badRequest(const std::string& reason) {
    return {400, {{"ok", false}, {"state", "error"}, {"error", reason}, {"message", reason}}};
}

const std::map<std::string, std::string>& MacAppHost::messages() {
    return platformWords().routeMessages;
}

// The wait can end early on a stop request, so loops that call this also test stop_ themselves.
void MacAppHost::sleep(base::Clock::Duration d) {
    s_.clock.sleepFor(d, stop_.get_token());
}

double MacAppHost::epochSeconds() const {
    return std::chrono::duration<double>(s_.clock.wallNow().time_since_epoch()).count();
}

// A missing or unknown stored value means "inside", the mode that tries not to raise the window.
std::string MacAppHost::inputMode() const {
    return s_.preferences.string(inputModeKey).value_or("") == "front" ? "front" : "inside";
}

std::optional<MacAppHost::Routed> MacAppHost::route(std::string_view path) {
    auto query = route::parse(path);
    if (!query) return std::nullopt;
    return route(*query);
}

// An empty result means this route gives no answer, which is different from a Routed that reports
// an error. The order matters: the system's permissions are tested before consent, so the person
// is not asked about an app when the operation could not run anyway.
std::optional<MacAppHost::Routed> MacAppHost::route(const Query& query) {
    const std::string op = query.contains("do") ? query.at("do") : "frame";
    if (!kOperations.contains(op)) return std::nullopt;
    if ((op == "frame" || op == "launch") && !s_.screen.screenRecordingAllowed())
        return std::nullopt;
    if (kInputs.contains(op) &&
        (!s_.screen.accessibilityTrusted() || !s_.screen.screenRecordingAllowed()))
        return std::nullopt;
    // No app is the page's to see or use until the person allowed it; a malformed request
    // names none and is refused as such below.
    if (auto need = consentNeeded(op)) {
        // An empty name passes on to act(), which refuses malformed names and this application
        // itself, or reports a missing library file.
        const std::string app = consentApp(query, op);
        if (!app.empty() && !consented(app, *need)) return std::nullopt;
    }
    const std::string app = route::value(query, "app");
    try {
        json a = act(query, op);
        a["via_local"] = true;
        return Routed{200, a};
    } catch (const Fail& f) {
        // act() and what it calls report failure by throwing Fail; here its state decides between
        // status 400 and an ordinary answer.
        if (f.state == "bad_request") return badRequest(f.msg);
        return Routed{200, answer(f.state, app, {{"error", f.msg}})};
    } catch (const std::exception& e) {
        return Routed{200, answer("error", app, {{"error", std::string("failed: ") + e.what()}})};
    }
}

// Runs a request that has passed the checks in route(). Names are validated before anything is
// looked up; the one operation besides "state" that may come without an app is a launch by path.
json MacAppHost::act(const Query& query, const std::string& op) {
    std::string app = route::value(query, "app");
    if (op != "state" && !isAppName(app)) {
        bool byPath = op == "launch" && app.empty() && !route::value(query, "path").empty();
        if (!byPath) throw Fail("app must be a bundle id", "bad_request");
    }
    if (op != "state") refuseOwnApp(app);
    const int64_t window = route::window(query);

    if (op == "state") {
        // A malformed name is dropped here and not refused. The two permissions then tell whether
        // some app is allowed, see allowed().
        json s = screenState(isAppName(app) ? app : "");
        return answer(screenWord(s), app,
                      {{"locked", s["locked"]},
                       {"asleep", s["asleep"]},
                       {"front", s["front"]},
                       {"screen_recording", s["screen_recording"]},
                       {"accessibility", s["accessibility"]},
                       {"input_mode", inputMode()}});
    }
    if (op == "windows") {
        json list = json::array();
        for (const auto& w : windows(app))
            list.push_back(
                {{"id", w.id}, {"title", w.title}, {"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}});
        // An app that runs without windows answers "ok" with an empty list; "not_running" is kept
        // for an app with no instance.
        return answer(apps(app).empty() ? "not_running" : "ok", app, {{"windows", list}});
    }
    if (op == "launch") {
        const std::string path = route::value(query, "path");
        const std::string focus = query.contains("focus") ? query.at("focus") : inputMode();
        // Coming forward takes both activate=1 and the "front" mode. A focus in the query replaces
        // the stored mode here, even with a value that is neither of the two.
        const bool activate = route::value(query, "activate") == "1" && focus == "front";
        json r = launch(app, path, activate, route::waitSeconds(query));  // checks the path
        // A launch by path starts with an empty app. From here on the id that launch() found is
        // used, so the frame is taken and remembered under that name.
        if (r.contains("bundle") && r["bundle"].is_string()) app = r["bundle"];
        sleep(std::chrono::milliseconds(300));
        json wasRunning = r.contains("was_running") ? r["was_running"] : json(false);
        return frameAnswer(app, window, query, {{"launched", true}, {"was_running", wasRunning}});
    }
    if (op == "quit") {
        json r = quit(app, route::value(query, "force") == "1");
        // The record is read defensively: without a boolean "quit" the app counts as still open,
        // and a message from quit() replaces the default one.
        bool quitted = r.contains("quit") && r["quit"].is_boolean() && r["quit"].get<bool>();
        std::string message = quitted ? "" : "It did not quit";
        if (r.contains("message") && r["message"].is_string()) message = r["message"];
        return answer(quitted ? "ok" : "error", app, {{"quit", quitted}, {"message", message}});
    }
    if (op == "frame") return frameAnswer(app, window, query, json::object());
    return actInput(query, op, app, window);
}

// Turns the query into arguments, performs the input, waits, gives the user back if the window
// came forward, and answers with a new frame. A failed input is answered with a frame too, so the
// page still sees the app's present state.
json MacAppHost::actInput(const Query& query, const std::string& op, const std::string& app,
                          int64_t window) {
    const std::string focus = route::value(query, "focus");
    // An unknown focus falls back to the stored mode.
    const std::string mode = focus == "front" || focus == "inside" ? focus : inputMode();
    json args = {{"bundle", app}, {"window", window}};
    if (op == "click" || op == "scroll") {
        auto [x, y] = toPoints(app, query);
        args["x"] = x;
        args["y"] = y;
    }
    const auto start = s_.clock.now();
    if (op == "click") {
        args["button"] = route::value(query, "button") == "right" ? "right" : "left";
        // Clamping comes before the cast and fractions are cut: n=2.9 gives 2, n=7 gives 3.
        args["count"] = int(std::trunc(route::clamped(query, "n", 1, 3, 1)));
        args["nth"] = int(std::trunc(route::clamped(query, "nth", 0, 3, 0)));
    } else if (op == "scroll") {
        args["dx"] = route::clamped(query, "dx", -5000, 5000, 0);
        args["dy"] = route::clamped(query, "dy", -5000, 5000, 0);
    } else if (op == "type") {
        // The limit counts graphemes, not bytes, so the cut does not fall inside a character made
        // of several code points.
        args["text"] = base::graphemePrefix(route::value(query, "text"), 4000);
    } else {
        std::string name = query.contains("key") ? query.at("key") : route::value(query, "name");
        args["name"] = name;
        const std::string mods = route::value(query, "mods");
        // Digits with an optional leading sign are a numeric mask: "12" and "+12" become the
        // number 12. An empty text, a lone "-" and words stay text, and the key operation receives
        // them as such.
        bool integer = !mods.empty();
        for (size_t i = 0; i < mods.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(mods[i])) &&
                !(i == 0 && (mods[i] == '-' || mods[i] == '+') && mods.size() > 1))
                integer = false;
        args["mods"] = mods;
        if (integer) {
            try {
                args["mods"] = std::stoll(mods);
            } catch (const std::out_of_range&) {
                // Too large for a mask: it reaches the key operation as text.
            }
        }
    }
    json done;
    try {
        done = inputOp(op, args, mode);
    } catch (const Fail& f) {
        json a = frameAnswer(app, window, query, {{"error", f.msg}});
        // These fields are set after frameAnswer, because the frame may have succeeded and written
        // its own "ok" and "state"; the failure of the input has to win.
        a["ok"] = false;
        a["state"] = f.state;
        auto m = messages().find(f.state);
        a["message"] = m != messages().end() ? m->second : f.msg;
        if (!f.via.empty()) a["input_via"] = f.via;
        if (f.extra.is_object())
            for (auto it = f.extra.begin(); it != f.extra.end(); ++it) a[it.key()] = *it;
        // A window brought forward for input that then failed still gives the user back.
        if (isTrue(f.extra, "raised")) returnToVesk();
        return a;
    }
    // The user is given back only after this pause, so the app has had its time in front to handle
    // the input. The frame follows last.
    sleep(settle(op));
    if (isTrue(done, "raised") || isTrue(done, "front")) returnToVesk();
    // The figure covers the input, the settling pause and, where it happened, the return of the
    // user, but not the frame taken afterwards.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(s_.clock.now() - start);
    json extra = {{"input_ms", elapsed.count()},
                  {"input_mode", mode},
                  {"on_top", done.contains("on_top") ? done["on_top"] : json(nullptr)},
                  {"raised", done.contains("raised") ? done["raised"] : json(false)}};
    // An operation that names its own way in is believed. For the rest it follows from the mode,
    // with scroll counted as "hid-front", since its branch without a name raised the window.
    if (done.contains("input_via"))
        extra["input_via"] = done["input_via"];
    else
        extra["input_via"] = mode == "inside" && op != "scroll" ? "pid" : "hid-front";
    return frameAnswer(app, window, query, extra);
}

json MacAppHost::inputOp(const std::string& op, const json& args, const std::string& mode) {
    if (op == "click") return click(args, mode);
    if (op == "scroll") return scroll(args, mode);
    if (op == "type") return typeText(args, mode);
    return key(args, mode);
}

// Takes a frame and merges it into `extra`, which the caller may have filled with results of its
// own. Failures become an answer and are not thrown, so actInput can use this inside its catch
// block.
json MacAppHost::frameAnswer(const std::string& app, int64_t window, const Query& query,
                             json extra) {
    Frame r;
    try {
        r = frame(app, window, route::maxWidth(query), route::quality(query));
    } catch (const Fail& f) {
        extra["error"] = f.msg;
        // A state with a known message keeps that one; for others the failure's own text is shown.
        if (!messages().contains(f.state)) extra["message"] = f.msg;
        return answer(f.state, app, extra);
    } catch (const std::exception& e) {
        if (!extra.contains("error")) extra["error"] = std::string("failed: ") + e.what();
        return answer("error", app, extra);
    }
    // Remembered for apps with an instance only: those that ended are forgotten when another
    // app comes, so the memory stays the size of what runs.
    if (!last_.contains(app))
        std::erase_if(last_, [&](const auto& entry) { return apps(entry.first).empty(); });
    // toPoints needs both sizes from the same frame to turn a position in the picture into one in
    // the window.
    last_[app] = {{"id", double(r.window.id)},
                  {"fw", double(r.fw)},
                  {"fh", double(r.fh)},
                  {"ww", r.window.w},
                  {"wh", r.window.h}};
    extra["window"] = {
        {"id", r.window.id}, {"title", r.window.title}, {"w", r.window.w}, {"h", r.window.h}};
    extra["w"] = r.fw;
    extra["h"] = r.fh;
    extra["scale"] = r.scale;
    extra["via"] = r.via;
    extra["jpeg"] = r.jpeg;
    // A frame taken while the screen is locked or asleep is still sent, but under that state.
    return answer(screenWord(screenState()), app, extra);
}

// Builds the record that the operations share. Entries of `extra` replace the standard fields of
// the same name, with "message" as the exception.
json MacAppHost::answer(const std::string& state, const std::string& app, const json& extra) const {
    auto m = messages().find(state);
    json a = {{"ok", !kFailed.contains(state)},
              {"state", state},
              {"app", app},
              {"message", m != messages().end() ? m->second : ""},
              {"at", epochSeconds()}};
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // An empty or non-text message is ignored, so the standard text for the state stays.
            if (it.key() == "message") {
                if (it->is_string() && !it->get<std::string>().empty()) a["message"] = *it;
                continue;
            }
            a[it.key()] = *it;
        }
    }
    return a;
}

// Scales from picture pixels to window points: with a picture 1600 wide of a window 800 wide, x
// 400 becomes 400 * 800 / 1600 = 200. The result may lie outside the window; point() pulls it in.
std::pair<double, double> MacAppHost::toPoints(const std::string& app, const Query& query) const {
    static const std::map<std::string, double> none;
    auto found = last_.find(app);
    const auto& m = found != last_.end() ? found->second : none;
    auto get = [&](const char* key) -> std::optional<double> {
        auto it = m.find(key);
        return it != m.end() ? std::optional<double>(it->second) : std::nullopt;
    };
    auto param = [&](const char* name, double lo, double hi) -> std::optional<double> {
        auto v = route::number(query, name);
        if (!v) return std::nullopt;
        return std::min(std::max(*v, lo), hi);
    };
    // The picture size in the query goes before the remembered one, as the page may show the
    // picture at another size.
    double fw = param("w", 0, 10000).value_or(get("fw").value_or(0));
    double fh = param("h", 0, 10000).value_or(get("fh").value_or(0));
    // Without a remembered window size the scale is 1. The tests for > 0 avoid dividing by zero.
    double ww = get("ww").value_or(fw), wh = get("wh").value_or(fh);
    double sx = fw > 0 ? ww / fw : 1, sy = fh > 0 ? wh / fh : 1;
    double x = param("x", -1e6, 1e6).value_or(fw * 0.5);
    double y = param("y", -1e6, 1e6).value_or(fh * 0.5);
    return {x * sx, y * sy};
}

json MacAppHost::screenState(const std::string& app) {
    auto facts = s_.screen.facts();
    // Both permissions are the system's grant and the person's consent together, so either one
    // missing gives false.
    return {
        {"locked", facts.locked},
        {"asleep", facts.asleep},
        {"front", facts.front},
        {"front_name", facts.frontName},
        {"screen_recording", s_.screen.screenRecordingAllowed() && allowed(app, AppAccess::see)},
        {"accessibility", s_.screen.accessibilityTrusted() && allowed(app, AppAccess::use)}};
}

// Without a consent service nothing is allowed. An empty name asks whether some app has this
// access, which suits reports that are not about one app.
bool MacAppHost::allowed(const std::string& app, AppAccess access) const {
    if (!s_.consent) return false;
    return app.empty() ? s_.consent->anyAllows(access) : s_.consent->allows(app, access);
}

// Names the app whose consent the request needs. When a launch gives just a path, that is the id
// of the file the path resolves to: a link a.desktop to b.desktop gives "b". Requests that act()
// will refuse give an empty name, so no question is put for them.
std::string MacAppHost::consentApp(const Query& query, const std::string& op) {
    std::string app = route::value(query, "app");
    const std::string path = route::value(query, "path");
    if (op == "launch" && app.empty() && !path.empty()) {
        try {
            auto file = libraryFile(path);
            if (!file) return "";  // nothing there: answered "not installed"
            app = desktopFileID(*file);
        } catch (const Fail&) {
            return "";
        }
    }
    if (!isAppName(app)) return "";
    try {
        refuseOwnApp(app);
    } catch (const Fail&) {
        return "";
    }
    return app;
}

// A consent already given is enough and skips the search for the app. check() comes last, after
// the app was found as a desktop file or a running instance.
bool MacAppHost::consented(const std::string& app, AppAccess access) {
    if (allowed(app, access)) return true;
    if (!s_.consent) return false;
    // Only an app that is there is asked about: a name that leads nowhere tells the page
    // nothing and puts no question to the person.
    const std::string file = desktopFileFor(app);
    auto entry = file.empty() ? std::nullopt : s_.catalog.read(file);
    if (!entry && apps(app).empty()) return false;
    // An app known just by its running instance has no desktop file to take a name from, so the
    // name is empty.
    return s_.consent->check(app, entry ? entry->name : "", access);
}

// A screen that is both locked and asleep is reported as locked.
std::string MacAppHost::screenWord(const json& s) {
    if (isTrue(s, "locked")) return "locked";
    if (isTrue(s, "asleep")) return "asleep";
    return "ok";
}

// Input operations call this first, before a window is picked or raised. Lock and sleep have
// states of their own, while missing accessibility is a plain "error".
void MacAppHost::needAX() {
    auto facts = s_.screen.facts();
    if (facts.locked) throw Fail(platformWords().screenLocked, "locked");
    if (facts.asleep) throw Fail(platformWords().displayAsleep, "asleep");
    if (!s_.screen.accessibilityTrusted())
        throw Fail("Accessibility is not allowed for " + settings_.displayName, "error");
}

// This report is about no particular app, so the empty name is passed and the permissions are true
// once some app has been allowed.
json MacAppHost::status() {
    return {{"local", true},
            {"screen_recording", s_.screen.screenRecordingAllowed() && allowed("", AppAccess::see)},
            {"accessibility", s_.screen.accessibilityTrusted() && allowed("", AppAccess::use)},
            {"input_mode", inputMode()},
            {"library", settings_.libraryDir},
            {"app_version", settings_.appVersion}};
}

}  // namespace zuroru
