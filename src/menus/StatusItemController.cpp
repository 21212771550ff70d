/*
 * Builds the tray menu from the current state, runs the chosen item and keeps two slower values
 * fresh, the server's job count and the desktop apps list. Opening the menu returns at once with
 * the last known values and starts both fetches in the background. Each result is posted to the
 * main queue, where it is stored and passed to onJobsTitle or onDesktopApps for a menu already
 * open. Controller state is touched only on the main thread; the workers get copies and a weak
 * handle.
 */
#include "menus/StatusItemController.h"

#include "base/Log.h"
#include "base/MainQueue.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"

namespace zuroru {

using json = nlohmann::json;

// anchor_ is the last member declared, so it is built after the others and destroyed before them.
StatusItemController::StatusItemController(Services services, Actions actions)
    : s_(std::move(services)), a_(std::move(actions)), anchor_(this) {}

StatusItemController::~StatusItemController() = default;

// Absent without a host, which leaves the submenu out. The permissions and input mode are read
// afresh each time, while macApps_ is the last list fetched and is empty until one arrives.
std::optional<StatusMenu::DesktopApps> StatusItemController::desktopApps() const {
    if (!s_.desktopApps) return std::nullopt;
    return StatusMenu::DesktopApps{macApps_, s_.desktopApps->screenCaptureAllowed(),
                                   s_.desktopApps->accessibilityAllowed(),
                                   s_.desktopApps->inputModeInside(), s_.appLibrary};
}

std::vector<MenuItem> StatusItemController::items() {
    std::optional<std::string> activeTitle;
    if (s_.hotKeys.active()) activeTitle = s_.hotKeys.active()->title(s_.words);
    // The inputs are filled by position, so their order has to follow the declaration of
    // StatusMenu::Inputs; two neighbours of compatible types would swap without a compile error.
    StatusMenu::Inputs in{s_.displayName,
                          s_.words,
                          s_.state.answers(),
                          s_.state.log(),
                          s_.state.allowActions(),
                          s_.state.serverJobs(),
                          s_.state.localJobs(),
                          s_.state.deviceStatus(),
                          s_.loginItem.enabled(),
                          s_.hotKeys.saved().id,
                          s_.hotKeys.note(),
                          activeTitle,
                          s_.signedIn && s_.signedIn(),
                          desktopApps(),
                          [&state = s_.state](VeskState::Time t) { return state.time(t); },
                          s_.hotKeys.showHideTrigger(),
                          s_.hotKeys.askTrigger()};
    return StatusMenu::build(in);
}

std::vector<MenuItem> StatusItemController::menuNeedsUpdate() {
    // Built before the refreshes start: these items show what was known so far, and newer values
    // reach the open menu through the callbacks.
    auto built = items();
    if (s_.desktopApps) refreshDesktopApps();
    refreshJobs();
    return built;
}

void StatusItemController::refreshJobs() {
    // Without a way to run work or a function to fetch with, nothing starts. The flag keeps quick
    // reopenings of the menu from piling up requests.
    if (!s_.runInBackground || !s_.runningServerJobs || refreshingJobs_) return;
    refreshingJobs_ = true;
    // The worker may outlive the controller, so it takes a weak handle and its own copy of the
    // fetch function instead of this. The main queue is held by reference and has to outlive the
    // work.
    auto weak = anchor_.weak();
    auto fetch = s_.runningServerJobs;
    auto& mainQueue = s_.mainQueue;
    s_.runInBackground([weak, fetch, &mainQueue](std::stop_token stop) {
        std::optional<int64_t> count;
        try {
            count = fetch(stop);
        } catch (const std::exception&) {
            count.reset();  // unknown: shown as "…"
        }
        // Posted after a failed fetch too, since this is where the flag is cleared; otherwise one
        // failure would stop later refreshes.
        mainQueue.post([weak, count] {
            StatusItemController* self = weak.get();
            if (!self) return;
            self->refreshingJobs_ = false;
            // Stored before the title is sent, so a menu built from now on agrees with the open
            // one. An absent count replaces the old one.
            self->s_.state.setServerJobs(count);
            if (self->onJobsTitle)
                self->onJobsTitle(
                    StatusMenu::jobsTitle(count, self->s_.state.localJobs(), self->s_.words));
        });
    });
}

// Works as refreshJobs() does, except that a failure is logged and leaves the previous list
// standing.
void StatusItemController::refreshDesktopApps() {
    if (!s_.runInBackground || !s_.listDesktopApps || refreshingApps_) return;
    refreshingApps_ = true;
    auto weak = anchor_.weak();
    auto fetch = s_.listDesktopApps;
    auto& mainQueue = s_.mainQueue;
    s_.runInBackground([weak, fetch, &mainQueue](std::stop_token stop) {
        // Absent means the fetch failed, while an empty list is a real answer and replaces the old
        // one.
        std::optional<std::vector<json>> apps;
        try {
            apps = StatusMenu::appsFromList(fetch(stop));
        } catch (const std::exception& e) {
            base::log(std::string("desktop apps list failed: ") + e.what());
        }
        mainQueue.post([weak, apps] {
            StatusItemController* self = weak.get();
            if (!self) return;
            self->refreshingApps_ = false;
            if (apps) self->macApps_ = *apps;  // a failure keeps the last list
            // Sent even after a failure, with the permissions and input mode as they are by now.
            if (auto d = self->desktopApps(); d && self->onDesktopApps)
                self->onDesktopApps(
                    StatusMenu::desktopAppsItems(*d, self->s_.displayName, self->s_.words));
        });
    });
}

void StatusItemController::toggleAllow() {
    bool next = !s_.state.allowActions();
    s_.state.setAllowActions(next);
    // The log text is made from the state read back after the change, not from the value
    // requested.
    s_.state.addLog(StatusMenu::allowLogText(s_.state.allowActions(), s_.words), true);
}

const std::vector<StatusItemController::Action>& StatusItemController::actions() {
    using C = StatusItemController;
    // Makes a row for an item that needs no argument. It keeps a pointer to the member, so the
    // static table can serve any controller, and an empty callback is skipped.
    auto call = [](std::function<void()> Actions::*f) {
        return [f](C& c, const MenuItem&) {
            if (c.a_.*f) (c.a_.*f)();
        };
    };
    static const std::vector<Action> table = {
        {StatusMenu::askVesk, call(&Actions::askVesk)},
        {StatusMenu::openVesk, call(&Actions::openVesk)},
        {StatusMenu::newChat, call(&Actions::newChat)},
        {StatusMenu::toggleLaunchAtLogin, call(&Actions::toggleLaunchAtLogin)},
        {StatusMenu::connectWithCode, call(&Actions::connectWithCode)},
        {StatusMenu::showSettings, call(&Actions::showSettings)},
        {StatusMenu::quit, call(&Actions::quit)},
        {StatusMenu::toggleAllow, [](C& c, const MenuItem&) { c.toggleAllow(); }},
        {StatusMenu::pickHotKey,
         [](C& c, const MenuItem& item) {
             if (c.a_.pickHotKey) c.a_.pickHotKey(item.argument);
         }},
        {StatusMenu::showAnswer,
         [](C& c, const MenuItem& item) {
             // The answer may have gone since the menu was built: then nothing happens.
             for (const auto& answer : c.s_.state.answers())
                 if (answer.id == item.argument) {
                     if (c.a_.showAnswer) c.a_.showAnswer(answer);
                     return;
                 }
         }},
        {StatusMenu::openMacApp,
         [](C& c, const MenuItem& item) {
             // Parsing with exceptions off turns malformed text into a value that is not an
             // object, so the next line drops it. For {"slug":"notes"} the app opened is
             // "mac-notes" with the title "notes"; a "name" that is a string would replace the
             // title only.
             json app = json::parse(item.argument, nullptr, false);
             if (!app.is_object() || !app.contains("slug") || !app["slug"].is_string()) return;
             std::string slug = app["slug"];
             std::string title = app.contains("name") && app["name"].is_string()
                                     ? app["name"].get<std::string>()
                                     : slug;
             // The main window is opened first, then the app is asked for.
             if (c.a_.openVesk) c.a_.openVesk();
             if (c.a_.openDesktopApp) c.a_.openDesktopApp("mac-" + slug, title);
         }},
        {StatusMenu::askMacPermissions,
         [](C& c, const MenuItem&) {
             if (!c.s_.desktopApps) return;
             // Nothing to ask about yet: the settings list what the person allowed.
             if (!c.s_.desktopApps->requestPermissions() && c.a_.showSettings) c.a_.showSettings();
         }},
        {StatusMenu::toggleInputMode,
         [](C& c, const MenuItem&) {
             if (c.s_.desktopApps)
                 c.s_.desktopApps->setInputModeInside(!c.s_.desktopApps->inputModeInside());
         }},
    };
    return table;
}

void StatusItemController::activate(const MenuItem& item) {
    // Names are compared as text because item.action is a std::string. The first match runs, and
    // an action without a row does nothing.
    for (const auto& row : actions())
        if (item.action == row.name) return row.run(*this, item);
}

}  // namespace zuroru
