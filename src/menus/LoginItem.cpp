#include "menus/LoginItem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/BundleInfo.h"
#include "platform/Preferences.h"

namespace zuroru {

using Status = platform::LoginItems::Status;

LoginItem::LoginItem(platform::LoginItems& items, platform::Preferences& prefs,
                     std::string displayName, std::string loginItemsPlace,
                     std::optional<std::string> markerFolder)
    : items_(items),
      prefs_(prefs),
      displayName_(std::move(displayName)),
      loginItemsPlace_(std::move(loginItemsPlace)),
      markerFolder_(std::move(markerFolder)) {}

std::optional<std::string> LoginItem::set(bool on) {
    auto message = apply(on);
    if (onChange) onChange();
    return message;
}

std::optional<std::string> LoginItem::apply(bool on) {
    if (!on) return items_.unregisterApp();
    if (auto error = items_.registerApp()) return error;
    if (items_.status() == Status::requiresApproval)
        return "Approve " + displayName_ + " in " + loginItemsPlace_ + ".";
    return std::nullopt;
}

std::optional<LoginItem::Alert> LoginItem::toggle() {
    auto message = set(status() != Status::enabled);
    if (!message) return std::nullopt;
    return Alert{*message, status() == Status::requiresApproval && canOpenSettings()};
}

void LoginItem::enableOnce(bool allowed) {
    if (!allowed) return;
    namespace fs = std::filesystem;
    std::optional<fs::path> marker;
    if (markerFolder_) marker = fs::path(*markerFolder_) / markerName;
    std::error_code ec;
    bool done =
        prefs_.boolean(autoEnabledKey).value_or(false) || (marker && fs::exists(*marker, ec));
    prefs_.set(autoEnabledKey, true);
    if (done) return;
    if (marker) {
        // Failures are ignored: the preference alone prevents a second registration.
        fs::create_directories(marker->parent_path(), ec);
        std::ofstream(*marker, std::ios::binary | std::ios::trunc) << markerText;
    }
    if (items_.status() == Status::notRegistered) set(true);
}

bool LoginItem::autoLaunchAtLoginAllowed(const platform::BundleInfo& bundle,
                                         const std::string& bundleID) {
    const std::string beta = ".betatest";
    if (bundleID.size() >= beta.size() &&
        bundleID.compare(bundleID.size() - beta.size(), beta.size(), beta) == 0)
        return false;
    auto v = bundle.value(bundleKey);
    if (!v) return true;
    if (v->is_boolean()) return v->get<bool>();
    if (!v->is_string()) return true;
    std::string s = v->get<std::string>();
    const char* space = " \t\n\r\v\f";
    size_t first = s.find_first_not_of(space);
    s = first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(space) - first + 1);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (s.empty() || s.rfind("$(", 0) == 0) return true;
    return s != "NO" && s != "0" && s != "FALSE" && s != "OFF";
}

}  // namespace zuroru
