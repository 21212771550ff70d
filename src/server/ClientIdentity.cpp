/*
 * Reads the version strings from the bundle once, at construction, but works out the computer's
 * name again on each call. The computerName without arguments only gathers its two inputs; the
 * overload makes the choice.
 */
#include "server/ClientIdentity.h"

#include <glib.h>

#include <fstream>
#include <sstream>

#include "platform/BundleInfo.h"

namespace zuroru {

namespace {

std::optional<std::string> text(const platform::BundleInfo& bundle, const char* key) {
    auto v = bundle.value(key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// The first non-empty PRETTY_HOSTNAME of machine-info text, without its quotes.
std::string prettyHostName(std::string_view machineInfo) {
    std::istringstream lines{std::string(machineInfo)};
    const std::string key = "PRETTY_HOSTNAME=";
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key)) continue;
        std::string name = line.substr(key.size());
        // The size check keeps a lone quote from counting as both opening and closing mark. An
        // empty quoted value ends up empty, so the scan moves on to the next line.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front())
            name = name.substr(1, name.size() - 2);
        if (!name.empty()) return name;
    }
    return "";
}

}  // namespace

ClientIdentity::ClientIdentity(const platform::BundleInfo& bundle) {
    auto shortVersion = text(bundle, "CFBundleShortVersionString");
    // Version 2.1 with build 40 gives "2.1 (40)"; with both missing this reads "? (?)" while
    // shortVersion_ becomes "1.0".
    appVersion_ =
        shortVersion.value_or("?") + " (" + text(bundle, "CFBundleVersion").value_or("?") + ")";
    shortVersion_ = shortVersion.value_or("1.0");
}

std::string ClientIdentity::computerName(std::string_view machineInfo,
                                         const std::string& hostName) {
    if (auto name = prettyHostName(machineInfo); !name.empty()) return name;
    return hostName.empty() ? "Mac" : hostName;
}

std::string ClientIdentity::computerName() {
    // A file that cannot be opened leaves the text empty, so the host name decides.
    std::ifstream file("/etc/machine-info");
    std::stringstream info;
    info << file.rdbuf();
    const char* host = g_get_host_name();
    return computerName(info.str(), host ? host : "");
}

}  // namespace zuroru
