/*
 * Turns a comma-separated request for display backends into an ordered list without duplicates
 * that holds every offered backend, the requested ones first.
 */
#include "core/GdkBackends.h"

#include <algorithm>
#include <vector>

namespace zuroru {

std::string allowedGdkBackends(const char* waylandDisplay, const char* gdkBackend) {
    // A null and an empty display name both mean that only "x11" is offered.
    const bool wayland = waylandDisplay && *waylandDisplay;
    const std::vector<std::string> offered =
        wayland ? std::vector<std::string>{"wayland", "x11"} : std::vector<std::string>{"x11"};
    std::vector<std::string> chosen;
    const std::string asked = gdkBackend ? gdkBackend : "";
    for (size_t start = 0; start < asked.size();) {
        size_t end = asked.find(',', start);
        if (end == std::string::npos) end = asked.size();
        // A name that is empty, unknown or not offered matches neither branch below and is
        // dropped.
        const std::string name = asked.substr(start, end - start);
        start = end + 1;
        // "*" stands for the offered backends not yet chosen, at its place in the order: with
        // Wayland offered, "x11,*" gives "x11,wayland".
        if (name == "*") {
            for (const auto& o : offered)
                if (std::find(chosen.begin(), chosen.end(), o) == chosen.end()) chosen.push_back(o);
        } else if (std::find(offered.begin(), offered.end(), name) != offered.end() &&
                   std::find(chosen.begin(), chosen.end(), name) == chosen.end()) {
            chosen.push_back(name);
        }
    }
    // The rest follow as fallbacks: a chosen backend that cannot connect (a compositor that
    // is gone) must not leave the application without a display.
    for (const auto& o : offered)
        if (std::find(chosen.begin(), chosen.end(), o) == chosen.end()) chosen.push_back(o);
    std::string list;
    for (const auto& name : chosen) list += (list.empty() ? "" : ",") + name;
    return list;
}

}  // namespace zuroru
