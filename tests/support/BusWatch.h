#pragma once
// Watches the desktop notifications (Notify calls to the notification daemon) and the
// launcher-entry signals on the session bus through dbus-monitor, the way the daemon and the
// panel receive them.
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace zuroru {

namespace testsupport {

// One message of dbus-monitor's output: its header line and the argument lines below it.
struct BusMessage {
    std::string header;
    std::vector<std::string> args;

    bool is(const std::string& member) const;
    bool has(const std::string& text) const;
};

std::vector<BusMessage> busMessages(const std::string& log);

class BusWatch {
  public:
    BusWatch();

    // dbus-monitor announces itself with the name it acquired once it is listening.
    bool ready();
    std::vector<BusMessage> notifies(size_t from = 0) { return select("Notify", from); }
    // The updates of one application's launcher entry: sent from the entry's object path and
    // naming the application, so another application's badge is never taken for it.
    std::vector<BusMessage> badgeUpdates(const std::string& appID, size_t from = 0);
    size_t size() { return busMessages(monitor_.output()).size(); }

  private:
    std::vector<BusMessage> select(const std::string& member, size_t from);
    ChildProcess monitor_;
};

}  // namespace testsupport

}  // namespace zuroru
