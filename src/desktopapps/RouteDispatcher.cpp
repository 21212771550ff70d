// The dispatch of a route request: the permissions, the person's consent, the checks every
// request that names an app passes, and the answer record with its frame.
#include "desktopapps/RouteDispatcher.h"

#include <set>

#include "core/PlatformWords.h"
#include "desktopapps/Fail.h"

namespace zuroru {

using nlohmann::json;
using platform::AppAccess;

namespace {

const std::set<std::string> kFailed = {"error", "unreachable", "not_installed"};

bool isTrue(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const RouteDispatcher::Operation* RouteDispatcher::operation(std::string_view name) {
    for (const auto& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

bool RouteDispatcher::permitted(Permission permission) {
    auto& screen = ctx_.s.screen;
    switch (permission) {
        case Permission::none:
            return true;
        case Permission::capture:
            return screen.screenRecordingAllowed();
        case Permission::input:
            return screen.accessibilityTrusted() && screen.screenRecordingAllowed();
    }
    return false;
}

std::optional<RouteDispatcher::Routed> RouteDispatcher::route(const Query& query) {
    const std::string name = query.contains("do") ? query.at("do") : "frame";
    const Operation* op = operation(name);
    if (!op || !permitted(op->permission)) return std::nullopt;
    // No app is the page's to see or use until the person allowed it; a malformed request
    // names none and is refused as such below.
    if (op->consent) {
        const std::string app = consentApp(query, op->name);
        // Starting an app shows nothing by itself: a grant whose share no longer stands (the
        // app was closed) still lets the page start it; its frames wait for a new share.
        const bool started =
            op->name == "launch" && ctx_.s.consent && ctx_.s.consent->granted(app, *op->consent);
        if (!app.empty() && !started && !consented(app, *op->consent)) return std::nullopt;
    }
    const std::string app = route::value(query, "app");
    try {
        // An operation that needs consent reaches an app: a well-formed one, never this
        // application itself (a launch may name a library file instead).
        if (op->consent) {
            const bool byPath =
                name == "launch" && app.empty() && !route::value(query, "path").empty();
            if (!AppLibrary::isAppName(app) && !byPath)
                throw Fail("app must be a bundle id", "bad_request");
            p_.library.refuseOwnApp(app);
        }
        json a = (this->*op->handle)(query);
        a["via_local"] = true;
        return Routed{200, a};
    } catch (const Fail& f) {
        if (f.state == "bad_request") return badRequest(f.msg);
        return Routed{200, answer(f.state, app, {{"error", f.msg}})};
    } catch (const std::exception& e) {
        return Routed{200, answer("error", app, {{"error", std::string("failed: ") + e.what()}})};
    }
}

RouteDispatcher::Routed RouteDispatcher::badRequest(const std::string& reason) {
    return {400, {{"ok", false}, {"state", "error"}, {"error", reason}, {"message", reason}}};
}

const std::map<std::string, std::string>& RouteDispatcher::messages() {
    return platformWords().routeMessages;
}

json RouteDispatcher::inputAnswer(const Query& q, InputMode mode, std::chrono::milliseconds settle,
                                  const std::string& defaultVia,
                                  const std::function<InputDone()>& operate) {
    const FrameRequest frame = route::frameRequest(q);
    const auto start = ctx_.s.clock.now();
    InputDone done;
    try {
        done = operate();
    } catch (const Fail& f) {
        json a = frameAnswer(frame, {{"error", f.msg}});
        a["ok"] = false;
        a["state"] = f.state;
        auto m = messages().find(f.state);
        a["message"] = m != messages().end() ? m->second : f.msg;
        if (!f.via.empty()) a["input_via"] = f.via;
        if (f.soFar.raised) a["raised"] = *f.soFar.raised;
        if (f.soFar.onTop) a["on_top"] = *f.soFar.onTop;
        if (f.soFar.typed) a["typed"] = *f.soFar.typed;
        // A window brought forward for input that then failed still gives the user back.
        if (f.soFar.raised.value_or(false)) p_.launcher.returnToVesk();
        return a;
    }
    ctx_.sleep(settle);
    if (done.raised || done.front) p_.launcher.returnToVesk();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(ctx_.s.clock.now() - start);
    return frameAnswer(frame, {{"input_ms", elapsed.count()},
                               {"input_mode", word(mode)},
                               {"on_top", done.onTop ? json(*done.onTop) : json(nullptr)},
                               {"raised", done.raised},
                               {"input_via", done.inputVia.value_or(defaultVia)}});
}

json RouteDispatcher::frameAnswer(const FrameRequest& r, json extra) {
    CapturedFrame f;
    try {
        f = p_.windows.frame(r.app, r.window, r.maxWidth, r.quality);
    } catch (const Fail& fail) {
        extra["error"] = fail.msg;
        if (!messages().contains(fail.state)) extra["message"] = fail.msg;
        return answer(fail.state, r.app, extra);
    } catch (const std::exception& e) {
        if (!extra.contains("error")) extra["error"] = std::string("failed: ") + e.what();
        return answer("error", r.app, extra);
    }
    p_.windows.remember(r.app, f);
    extra["window"] = {
        {"id", f.window.id}, {"title", f.window.title}, {"w", f.window.w}, {"h", f.window.h}};
    extra["w"] = f.fw;
    extra["h"] = f.fh;
    extra["scale"] = f.scale;
    extra["via"] = f.via;
    extra["jpeg"] = std::move(f.jpeg);
    json a = answer(screenWord(screenState()), r.app, extra);
    a["at"] = f.at;  // a frame answered again keeps the time it was captured
    return a;
}

json RouteDispatcher::answer(const std::string& state, const std::string& app,
                             const json& extra) const {
    auto m = messages().find(state);
    json a = {{"ok", !kFailed.contains(state)},
              {"state", state},
              {"app", app},
              {"message", m != messages().end() ? m->second : ""},
              {"at", ctx_.epochSeconds()}};
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.key() == "message") {
                if (it->is_string() && !it->get<std::string>().empty()) a["message"] = *it;
                continue;
            }
            a[it.key()] = *it;
        }
    }
    return a;
}

json RouteDispatcher::screenState(const std::string& app) {
    auto facts = ctx_.s.screen.facts();
    return {
        {"locked", facts.locked},
        {"asleep", facts.asleep},
        {"front", facts.front},
        {"front_name", facts.frontName},
        {"screen_recording",
         ctx_.s.screen.screenRecordingAllowed() && allowed(app, AppAccess::see)},
        {"accessibility", ctx_.s.screen.accessibilityTrusted() && allowed(app, AppAccess::use)}};
}

std::string RouteDispatcher::screenWord(const json& s) {
    if (isTrue(s, "locked")) return "locked";
    if (isTrue(s, "asleep")) return "asleep";
    return "ok";
}

json RouteDispatcher::status() {
    auto& screen = ctx_.s.screen;
    return {{"local", true},
            {"screen_recording", screen.screenRecordingAllowed() && allowed("", AppAccess::see)},
            {"accessibility", screen.accessibilityTrusted() && allowed("", AppAccess::use)},
            {"input_mode", word(ctx_.inputMode())},
            {"library", ctx_.settings.libraryDir},
            {"app_version", ctx_.settings.appVersion}};
}

bool RouteDispatcher::allowed(const std::string& app, AppAccess access) const {
    const auto* consent = ctx_.s.consent;
    if (!consent) return false;
    return app.empty() ? consent->anyAllows(access) : consent->allows(app, access);
}

std::string RouteDispatcher::consentApp(const Query& query, std::string_view op) {
    std::string app = route::value(query, "app");
    const std::string path = route::value(query, "path");
    if (op == "launch" && app.empty() && !path.empty()) {
        try {
            auto file = p_.library.libraryFile(path);
            if (!file) return "";  // nothing there: answered "not installed"
            app = AppLibrary::desktopFileID(*file);
        } catch (const Fail&) {
            return "";
        }
    }
    if (!AppLibrary::isAppName(app)) return "";
    try {
        p_.library.refuseOwnApp(app);
    } catch (const Fail&) {
        return "";
    }
    return app;
}

bool RouteDispatcher::consented(const std::string& app, AppAccess access) {
    if (allowed(app, access)) return true;
    if (!ctx_.s.consent) return false;
    // Only an app that is there is asked about: a name that leads nowhere tells the page
    // nothing and puts no question to the person.
    const std::string file = p_.library.desktopFileFor(app);
    auto entry = file.empty() ? std::nullopt : ctx_.s.catalog.read(file);
    if (!entry && p_.library.instances(app).empty()) return false;
    return ctx_.s.consent->check(app, entry ? entry->name : "", access);
}

}  // namespace zuroru
