/*
 * Flattens the applications' windows into one list, dropping those not showing; active and other
 * windows each keep the order they were listed in.
 */
#include "linux/adapters/atspi/AtspiWindowServer.h"

namespace zuroru::adapters {

std::vector<platform::WindowEntry> AtspiWindowServer::onScreenWindows() {
    std::vector<platform::WindowEntry> front, rest;
    for (const auto& app : apps_.list())
        for (const auto& w : app.windows)
            if (w.showing) (w.active ? front : rest).push_back({app.pid, 0, w.title});
    front.insert(front.end(), rest.begin(), rest.end());
    return front;
}

}  // namespace zuroru::adapters
