#pragma once
// What the service is told about this client: the application's version (from the bundle) and
// the computer's name as the user knows it.
#include <string>
#include <string_view>

namespace zuroru {

namespace platform {
class BundleInfo;
}

class ClientIdentity {
  public:
    explicit ClientIdentity(const platform::BundleInfo& bundle);

    // Short version, a space and the build number in parentheses ("?" for what is missing).
    const std::string& appVersion() const { return appVersion_; }
    // The short version when the bundle has one, else "1.0" (the page bridge's version).
    const std::string& shortVersion() const { return shortVersion_; }

    // The computer's user-visible name: systemd's pretty host name, else the host name, else
    // "Mac" (the service's word for a computer without a name). Read afresh each time.
    static std::string computerName();
    // The same rule on given inputs: the text of /etc/machine-info and the host name.
    static std::string computerName(std::string_view machineInfo, const std::string& hostName);

  private:
    std::string appVersion_;
    std::string shortVersion_;
};

}  // namespace zuroru
