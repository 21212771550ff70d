/*
 * Turns a snapshot of the app's state into the list of items the tray menu shows. build() lays out
 * the whole menu from its Inputs and calls the other helpers for the parts that need work: line()
 * shortens free text, jobsTitle() and logLine() word single rows, desktopAppsItems() fills a
 * submenu. Nothing is kept between calls, so a change in state shows only once the menu is built
 * again. Items carry an action name and sometimes an argument, not a callback.
 */
#include "menus/StatusMenu.h"

#include "base/Graphemes.h"
#include "menus/HotKeyCenter.h"
#include "menus/HotKeyPreset.h"

namespace zuroru {

using json = nlohmann::json;

std::string StatusMenu::line(const std::string& text, size_t limit) {
    std::string flat = text;
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
    // Line breaks are already spaces here, so text made only of breaks and blanks ends up as ""
    // instead of a row of spaces. Once one visible character is found, the search from the end
    // must succeed too, which keeps the substr range valid.
    const char* space = " \t\n\r\v\f";
    size_t first = flat.find_first_not_of(space);
    if (first == std::string::npos) return "";
    flat = flat.substr(first, flat.find_last_not_of(space) - first + 1);
    // Length is counted in graphemes, not bytes, so an accented letter or emoji is never cut in
    // half. The "…" comes on top of the limit: with 48, a text of 60 gives 48 graphemes plus the
    // mark.
    if (base::graphemeCount(flat) <= limit) return flat;
    return base::graphemePrefix(flat, limit) + "…";
}

std::string StatusMenu::jobsTitle(std::optional<int64_t> server, int64_t local,
                                  const PlatformWords& words) {
    std::string title =
        "Vesk's jobs: " + (server ? std::to_string(*server) + " running" : std::string("…"));
    // An unknown server count shows as "…", while a known 0 shows as "0 running". The local part
    // appears only above zero: server 3 and local 2 give "3 running · 2 asked from" and the
    // computer's word.
    if (local > 0) title += " · " + std::to_string(local) + " asked from " + words.thisComputer;
    return title;
}

std::string StatusMenu::logLine(const VeskState::LogEntry& entry, const std::string& time) {
    // Only the entry's text is cut to logLimit; the warning mark and the time are added
    // afterwards, so a long text cannot push the time out. U+FE0E asks for the plain text form of
    // the warning sign rather than the emoji.
    return (entry.ok ? "" : "\u26A0\uFE0E ") + line(entry.text, logLimit) + "  " + time;
}

std::string StatusMenu::allowLogText(bool nowOn, const PlatformWords& words) {
    return nowOn ? "You allowed Vesk to act on " + words.thisComputer
                 : "You turned off Vesk acting on " + words.thisComputer;
}

std::string StatusMenu::shownFolder(const std::string& path, const std::string& home) {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // A home of "" or "/" would turn nearly every absolute path into a "~" path, so such paths are
    // returned unchanged.
    if (h.empty() || h == "/") return path;
    if (path == h) return "~";
    // The slash after the prefix must be there: with home "/home/u/", "/home/u/Apps" becomes
    // "~/Apps" but "/home/u2/Apps" stays whole.
    if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
        return "~" + path.substr(h.size());
    return path;
}

std::optional<std::vector<json>> StatusMenu::appsFromList(const json& answer) {
    if (!answer.is_object() || !answer.contains("vesk") || !answer["vesk"].is_array())
        return std::nullopt;
    std::vector<json> apps;
    for (const auto& app : answer["vesk"]) {
        // One entry that is not an object rejects the whole answer, so callers get either the full
        // list or nothing. An empty array is still a valid answer and gives an empty list.
        if (!app.is_object()) return std::nullopt;
        json reduced = json::object();
        // Missing keys are left out and value types are not checked, which is why
        // desktopAppsItems() tests for strings before reading them.
        for (const char* key : {"slug", "name", "bundle_id", "app_path"})
            if (app.contains(key)) reduced[key] = app[key];
        apps.push_back(reduced);
    }
    return apps;
}

std::vector<MenuItem> StatusMenu::desktopAppsItems(const DesktopApps& d,
                                                   const std::string& displayName,
                                                   const PlatformWords& words) {
    std::vector<MenuItem> items;
    if (d.apps.empty())
        items.push_back(
            MenuItem::info("No " + words.desktopAppsLower + " on the Vesk desktop yet"));
    for (const auto& app : d.apps) {
        std::string title = app.contains("name") && app["name"].is_string()
                                ? app["name"].get<std::string>()
                                : "App";
        // The whole record travels as JSON text in the argument, so the chosen app can be
        // identified without relying on its title, which may be the fallback "App".
        MenuItem item = MenuItem::command(title, openMacApp, app.dump());
        if (app.contains("app_path") && app["app_path"].is_string())
            item.icon = app["app_path"].get<std::string>();
        items.push_back(item);
    }
    items.push_back(MenuItem::separator());
    items.push_back(
        MenuItem::info("Library: " + (d.library.empty() ? words.appLibrary : d.library)));
    std::vector<std::string> missing;
    if (!d.screenCaptureAllowed) missing.push_back(words.screenCapture);
    if (!d.accessibilityAllowed) missing.push_back(words.accessibility);
    // Reads "on" with both permissions, "needs A" with one missing and "needs A + B" with both,
    // screen capture first.
    std::string state = missing.empty() ? "on" : "needs " + missing[0];
    if (missing.size() > 1) state += " + " + missing[1];
    items.push_back(
        MenuItem::info("Shown by " + displayName + " on " + words.thisComputer + ": " + state));
    if (!missing.empty())
        items.push_back(MenuItem::command(words.allowPermissions, askMacPermissions));
    MenuItem mode =
        MenuItem::check("Use apps without leaving Vesk", toggleInputMode, d.inputModeInside);
    mode.toolTip = inputModeTip;
    items.push_back(mode);
    return items;
}

// Inputs holds words, answers and log by reference, so these must outlive the call.
std::vector<MenuItem> StatusMenu::build(const Inputs& in) {
    std::vector<MenuItem> items;
    MenuItem ask = MenuItem::command("Ask Vesk…", askVesk);
    // A key the desktop chose has no accelerator of ours to show.
    if (!in.desktopAskKey) ask.key = askAccelerator;
    ask.icon = "dialog-question-symbolic";
    items.push_back(ask);
    items.push_back(MenuItem::command("Open Chat Window", openVesk));
    items.push_back(MenuItem::command("New Chat", newChat));
    if (in.desktopApps) {
        MenuItem apps = MenuItem::sub(in.words.desktopApps + " in Vesk");
        apps.submenu = desktopAppsItems(*in.desktopApps, in.displayName, in.words);
        items.push_back(apps);
    }

    items.push_back(MenuItem::separator());
    MenuItem jobs = MenuItem::info(jobsTitle(in.serverJobs, in.localJobs, in.words));
    jobs.action = "jobs";  // found again when the count arrives
    items.push_back(jobs);

    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::header("Recent answers"));
    if (in.answers.empty())
        items.push_back(MenuItem::info("No answers yet — press " +
                                       in.desktopAskKey.value_or(HotKeyCenter::askTitle(in.words)) +
                                       " to ask"));
    // Answers come newest first, so stopping at answersShown keeps the latest ones.
    for (size_t i = 0; i < in.answers.size() && i < answersShown; ++i) {
        const auto& a = in.answers[i];
        MenuItem item = MenuItem::command(line(a.question, answerTitleLimit), showAnswer, a.id);
        item.toolTip = line(a.answer, answerTipLimit);
        items.push_back(item);
    }

    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::header("What Vesk did on " + in.words.thisComputer));
    if (in.log.empty()) items.push_back(MenuItem::info("Nothing yet"));
    // formatTime is called for each row shown, so it must be set whenever the log has entries;
    // calling an empty std::function throws.
    for (size_t i = 0; i < in.log.size() && i < logShown; ++i)
        items.push_back(MenuItem::info(logLine(in.log[i], in.formatTime(in.log[i].date))));
    items.push_back(MenuItem::check("Allow Vesk to act on " + in.words.thisComputer, toggleAllow,
                                    in.allowActions));
    items.push_back(MenuItem::info("Device: " + in.deviceStatus));

    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::check("Launch at Login", toggleLaunchAtLogin, in.launchAtLogin));
    MenuItem hotKeys = MenuItem::sub("Show/Hide Hotkey");
    // A note takes precedence over the desktop's key: the title then names the active hot key, or
    // "none", and the note becomes the tooltip. With neither, the title stays bare and only the
    // check mark below tells the choice.
    if (in.hotKeyNote) {
        hotKeys.title += ": " + in.activeHotKeyTitle.value_or("none");
        hotKeys.toolTip = *in.hotKeyNote;
    } else if (in.desktopHotKey) {
        hotKeys.title += ": " + *in.desktopHotKey;
    }
    for (const auto& preset : HotKeyPreset::all()) {
        MenuItem p =
            MenuItem::check(preset.title(in.words), pickHotKey, preset.id == in.savedHotKey);
        // All presets share one action, so the id in the argument is what tells them apart.
        p.argument = preset.id;
        hotKeys.submenu.push_back(p);
    }
    // push_back stores a copy, so the title and submenu must be complete before this point.
    items.push_back(hotKeys);
    if (!in.signedIn)
        items.push_back(MenuItem::command("Connect with a setup code…", connectWithCode));
    items.push_back(MenuItem::command("Settings…", showSettings));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::command("Quit " + in.displayName, quit));
    return items;
}

}  // namespace zuroru
