#pragma once
// Who this client is, as the service is told when a device registers or a setup code is
// redeemed: the application version and the computer's user-visible name.
#include <string>

namespace zuroru {

namespace platform {
class BundleInfo;
}

struct ClientIdentity {
    std::string appVersion;
    std::string computerName;

    // The identity of this installation on this computer.
    static ClientIdentity of(const platform::BundleInfo& bundle);

    // "1.4 (27)": the bundle's short version and build number, each "?" when missing or not a
    // string.
    static std::string appVersionOf(const platform::BundleInfo& bundle);
    // The name the user gave this computer (the pretty host name of /etc/machine-info), else
    // the host name, else "Mac".
    static std::string localComputerName();
    // The same rule over the text of a machine-info file and a host name.
    static std::string computerNameFrom(const std::string& machineInfo,
                                        const std::string& hostName);
};

}  // namespace zuroru
