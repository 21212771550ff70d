/*
 * Holds the settings form's values as copies in public fields and carries each change through to
 * the service that owns it. The constructor reads every value once and then observes notifications
 * for what can change elsewhere: sign-in, allowed apps and hot keys. A control's method updates
 * its field and the service, then calls changed() so that the view reads the fields again.
 */
#include "menus/SettingsModel.h"
#include "core/NotificationNames.h"

#include "core/VeskState.h"
#include "desktopapps/DesktopAppConsent.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"

namespace zuroru {

using Status = platform::LoginItems::Status;

namespace {
std::string waitingNote(const LoginItem& item, const PlatformWords& words) {
    return item.status() == Status::requiresApproval
               ? "Waiting for approval in " + words.loginItemsPlace + "."
               : "";
}
}  // namespace

SettingsModel::SettingsModel(Services services) : s_(std::move(services)) {
    hotKey = s_.hotKeys.saved().id;
    hotKeyNote = s_.hotKeys.note().value_or("");
    launchAtLogin = s_.loginItem.enabled();
    loginNote = waitingNote(s_.loginItem, s_.words);
    offersLoginItems = s_.loginItem.canOpenSettings();
    // A missing notifyEnabled counts as on, while a missing signedIn on the next line counts as
    // signed out.
    notify = s_.notifyEnabled ? s_.notifyEnabled() : true;
    signedIn = s_.signedIn && s_.signedIn();
    allowActions = s_.state.allowActions();
    // The observers capture this, so the model has to stay at one address while they are
    // registered.
    auto refresh = [this] { refreshSignedIn(); };
    authObserver_ = s_.notifications.observe(veskAuthChanged, refresh);
    sessionObserver_ = s_.notifications.observe(veskSessionChanged, refresh);
    readAllowedApps();
    grantsObserver_ = s_.notifications.observe(veskDesktopAppGrantsChanged, [this] {
        readAllowedApps();
        changed();
    });
    // The keys the desktop chose are shown as they are now, not as they were at opening.
    hotKeysObserver_ = s_.notifications.observe(veskHotKeysChanged, [this] { changed(); });
}

// Rebuilds the list from the current grants. An app without a name shows its id: app "notes" with
// an empty name and use granted reads "notes (see and use)".
void SettingsModel::readAllowedApps() {
    allowedApps.clear();
    if (!s_.desktopApps) return;
    for (const auto& g : s_.desktopApps->granted())
        allowedApps.push_back(
            {g.app, (g.name.empty() ? g.app : g.name) + (g.use ? " (see and use)" : " (see)")});
}

void SettingsModel::removeAllowedApp(const std::string& app) {
    if (s_.desktopApps) s_.desktopApps->revoke(app);  // announced: the list is read again
}

void SettingsModel::changed() {
    if (onChange) onChange();
}

void SettingsModel::setHotKey(const std::string& id) {
    // The answer is an optional inside an optional. The outer one is absent when the id is no
    // preset; the inner one is absent when the choice was made and there is nothing to tell the
    // user.
    auto note = s_.hotKeys.choose(id);
    if (!note) return;  // not a preset: nothing changes
    hotKey = id;
    hotKeyNote = note->value_or("");
    changed();
}

void SettingsModel::setLaunchAtLogin(bool on) {
    if (s_.loginItem.enabled() == on) {
        launchAtLogin = on;
        return;
    }
    loginNote = s_.loginItem.set(on).value_or("");
    auto status = s_.loginItem.status();
    // Read again after set(), since the request may not have succeeded. A registration still
    // waiting for approval counts as on here, although enabled() is true for Status::enabled
    // alone.
    launchAtLogin = status == Status::enabled || status == Status::requiresApproval;
    changed();
}

void SettingsModel::setNotify(bool on) {
    notify = on;
    s_.prefs.set(s_.notifyKey, on);
    // Switching on also records that permission was asked for and then asks; switching off leaves
    // that record in place.
    if (on) {
        s_.prefs.set(notificationsAskedKey, true);
        s_.notifier.requestPermission();
    }
    changed();
}

void SettingsModel::setAllowActions(bool on) {
    allowActions = on;
    s_.state.setAllowActions(on);  // no log line, unlike the tray's switch
    changed();
}

void SettingsModel::refreshSignedIn() {
    bool now = s_.signedIn && s_.signedIn();
    // Two notifications and signOut() all lead here, so an unchanged value is dropped to spare the
    // view needless updates.
    if (now == signedIn) return;
    signedIn = now;
    changed();
}

void SettingsModel::signOut() {
    if (s_.signOut) s_.signOut();
    // Refreshed directly, so the field does not depend on a notification following the sign-out.
    refreshSignedIn();
}

void SettingsModel::promptForCode() {
    if (s_.promptForCode) s_.promptForCode();
}

void SettingsModel::signIn() {
    if (s_.signIn) s_.signIn();
}

void SettingsModel::openLoginItems() {
    // Uses the answer taken at construction, the same one that decides whether the button is
    // offered.
    if (offersLoginItems) s_.loginItem.openSettings();
}

std::vector<std::pair<std::string, std::string>> SettingsModel::hotKeyChoices() const {
    std::vector<std::pair<std::string, std::string>> choices;
    for (const auto& p : HotKeyPreset::all()) choices.emplace_back(p.id, p.title(s_.words));
    return choices;
}

std::string SettingsModel::desktopKeyNote() const {
    auto trigger = s_.hotKeys.showHideTrigger();
    return trigger ? "Your desktop's key for it: " + *trigger + "." : "";
}

std::string SettingsModel::askFootnote() const {
    // The remark in brackets appears only while the ask key is inactive, and the full stop follows
    // either way.
    return "Ask Vesk: " + s_.hotKeys.askShown() +
           (s_.hotKeys.askActive() ? "" : " (could not be registered)") + ". " +
           "Every action Vesk takes here (clipboard, files, screenshots, shortcuts, links, "
           "notifications) " +
           "is listed in the menu-bar menu.";
}

}  // namespace zuroru
