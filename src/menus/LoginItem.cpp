#include "menus/LoginItem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/BundleInfo.h"
#include "platform/Preferences.h"

namespace zuroru {

using Status = platform::LoginItems::Status;

std::optional<std::string> LoginItem::set(bool on) {
    auto message = apply(on);
    if (onChange) onChange();
    return message;
}

std::optional<std::string> LoginItem::apply(bool on) {
    if (!on) return s_.items.unregisterApp();
    if (auto error = s_.items.registerApp()) return error;
    if (s_.items.status() == Status::requiresApproval)
        return "Approve " + s_.displayName + " in " + s_.loginItemsPlace + ".";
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
    if (s_.markerFolder) marker = fs::path(*s_.markerFolder) / markerName;
    std::error_code ec;
    bool done =
        s_.prefs.boolean(autoEnabledKey).value_or(false) || (marker && fs::exists(*marker, ec));
    s_.prefs.set(autoEnabledKey, true);
    if (done) return;
    if (marker) {
        // Failures are ignored: the preference alone prevents a second registration.
        fs::create_directories(marker->parent_path(), ec);
        std::ofstream(*marker, std::ios::binary | std::ios::trunc) << markerText;
    }
    if (s_.items.status() == Status::notRegistered) set(true);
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
