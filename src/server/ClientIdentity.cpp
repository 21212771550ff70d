#include "server/ClientIdentity.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/BundleInfo.h"

namespace zuroru {

ClientIdentity ClientIdentity::of(const platform::BundleInfo& bundle) {
    return {appVersionOf(bundle), localComputerName()};
}

std::string ClientIdentity::appVersionOf(const platform::BundleInfo& bundle) {
    auto text = [&bundle](const char* key) {
        auto v = bundle.value(key);
        return v && v->is_string() ? v->get<std::string>() : std::string("?");
    };
    return text("CFBundleShortVersionString") + " (" + text("CFBundleVersion") + ")";
}

std::string ClientIdentity::localComputerName() {
    std::ifstream in("/etc/machine-info");
    std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return computerNameFrom(info, g_get_host_name());
}

std::string ClientIdentity::computerNameFrom(const std::string& machineInfo,
                                             const std::string& hostName) {
    const std::string key = "PRETTY_HOSTNAME=";
    std::istringstream lines(machineInfo);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key)) continue;
        std::string name = line.substr(key.size());
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front())
            name = name.substr(1, name.size() - 2);
        if (!name.empty()) return name;
    }
    return hostName.empty() ? "Mac" : hostName;
}

}  // namespace zuroru
