#pragma once
// The tray menu's contents, rebuilt on every opening from the state it shows: quick actions,
// the desktop apps on the page's desktop, the jobs line, recent answers, the action log with
// the allow switch, and the settings shortcuts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/PlatformWords.h"
#include "core/VeskState.h"
#include "menus/MenuItem.h"

namespace zuroru {

struct StatusMenu {
    static constexpr size_t answerTitleLimit = 48, answerTipLimit = 300, logLimit = 56;
    static constexpr size_t answersShown = 5, logShown = 8;
    static constexpr const char* inputModeTip =
        "On: clicks and keys go to the app while Vesk stays in front. Off: the app comes to the "
        "front for each input, then Vesk comes back.";

    // The Ask item's accelerator, in GTK's notation: the Ask hot key.
    static constexpr const char* askAccelerator = "<Alt><Super>k";

    // Action names of the items.
    static constexpr const char* askVesk = "askVesk";
    static constexpr const char* openVesk = "openVesk";
    static constexpr const char* newChat = "newChat";
    static constexpr const char* showAnswer = "showAnswer";
    static constexpr const char* toggleAllow = "toggleAllow";
    static constexpr const char* toggleLaunchAtLogin = "toggleLaunchAtLogin";
    static constexpr const char* pickHotKey = "pickHotKey";
    static constexpr const char* connectWithCode = "connectWithCode";
    static constexpr const char* showSettings = "showSettings";
    static constexpr const char* quit = "quit";
    static constexpr const char* openMacApp = "openMacApp";
    static constexpr const char* askMacPermissions = "askMacPermissions";
    static constexpr const char* toggleInputMode = "toggleInputMode";

    // The desktop-apps submenu's inputs; the submenu is left out without them.
    struct DesktopApps {
        std::vector<nlohmann::json> apps;  // reduced records (slug, name, bundle_id, app_path)
        bool screenCaptureAllowed = false;
        bool accessibilityAllowed = false;
        bool inputModeInside = false;
        std::string library;  // the app library folder as shown; empty: the word table's
    };

    struct Inputs {
        std::string displayName;
        const PlatformWords& words;
        const std::vector<VeskState::Answer>& answers;  // newest first
        const std::vector<VeskState::LogEntry>& log;    // newest first
        bool allowActions = false;
        std::optional<int64_t> serverJobs;
        int64_t localJobs = 0;
        std::string deviceStatus;
        bool launchAtLogin = false;
        std::string savedHotKey;  // the chosen preset's id
        std::optional<std::string> hotKeyNote;
        std::optional<std::string> activeHotKeyTitle;
        bool signedIn = false;
        std::optional<DesktopApps> desktopApps;
        std::function<std::string(VeskState::Time)> formatTime;
        // The keys the desktop chose, where it rather than the preset decides them: shown
        // instead of the preset's and the Ask key's own names.
        std::optional<std::string> desktopHotKey, desktopAskKey;
    };

    static std::vector<MenuItem> build(const Inputs& in);
    static std::vector<MenuItem> desktopAppsItems(const DesktopApps& apps,
                                                  const std::string& displayName,
                                                  const PlatformWords& words);
    // Line breaks become spaces, outer white space goes, and text longer than `limit`
    // characters keeps its first `limit` followed by "…".
    static std::string line(const std::string& text, size_t limit);
    static std::string jobsTitle(std::optional<int64_t> server, int64_t local,
                                 const PlatformWords& words);
    static std::string logLine(const VeskState::LogEntry& entry, const std::string& time);
    // The apps of the server's list answer, each kept to slug, name, bundle_id and app_path;
    // absent when the answer has another shape.
    static std::optional<std::vector<nlohmann::json>> appsFromList(const nlohmann::json& answer);
    static std::string allowLogText(bool nowOn, const PlatformWords& words);
    // `path` as the user knows it: "~" for the home folder `home` when it starts there.
    static std::string shownFolder(const std::string& path, const std::string& home);
};

}  // namespace zuroru
