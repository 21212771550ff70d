/*
 * Turns the text log of a dbus-monitor child into messages and filters them by member, path and
 * argument text. Each query parses the whole log again, so a message keeps its index as the log
 * grows, and a size() taken earlier can be the `from` of a later query. Wait for ready() before
 * causing messages that must be seen.
 */
#include "support/BusWatch.h"

#include <sstream>

#include "linux/adapters/dbus/UnityLauncherBadge.h"
#include "support/WaitFor.h"

namespace zuroru {

namespace testsupport {

bool BusMessage::is(const std::string& member) const {
    return header.find("member=" + member) != std::string::npos;
}

bool BusMessage::has(const std::string& text) const {
    for (const auto& a : args)
        if (a.find(text) != std::string::npos) return true;
    return false;
}

std::vector<BusMessage> busMessages(const std::string& log) {
    std::vector<BusMessage> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // Argument lines are indented and header lines are not; indented lines before the first
        // header are dropped.
        if (line[0] != ' ')
            out.push_back({line, {}});
        else if (!out.empty())
            out.back().args.push_back(line);
    }
    return out;
}

// The output goes to a file, where it would be held back in blocks; stdbuf -oL has it written line
// by line.
BusWatch::BusWatch()
    : monitor_(ChildSpec{{"stdbuf", "-oL", "dbus-monitor", "--session",
                          "type='method_call',interface='org.freedesktop.Notifications',"
                          "member='Notify'",
                          "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
                         {},
                         "dbus-monitor",
                         ""}) {}

bool BusWatch::ready() {
    return waitFor([&] { return monitor_.output().find("NameAcquired") != std::string::npos; },
                   std::chrono::seconds(30));
}

std::vector<BusMessage> BusWatch::badgeUpdates(const std::string& appID, size_t from) {
    const std::string path =
        std::string(" path=") + adapters::UnityLauncherBadge::defaultObjectPath;
    std::vector<BusMessage> out;
    // The semicolon ends the path, so a longer path with the same beginning does not match.
    for (auto& update : select("Update", from))
        if (update.header.find(path + ";") != std::string::npos &&
            update.has("string \"application://" + appID + ".desktop\""))
            out.push_back(std::move(update));
    return out;
}

std::vector<BusMessage> BusWatch::select(const std::string& member, size_t from) {
    auto all = busMessages(monitor_.output());
    std::vector<BusMessage> out;
    // `from` counts messages of every member, not just the one asked for.
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].is(member)) out.push_back(all[i]);
    return out;
}

}  // namespace testsupport

}  // namespace zuroru
