#include "desktopapps/MacAppHost.h"

namespace zuroru {

MacAppHost::MacAppHost(Services services, Settings settings)
    : ctx_{std::move(services), std::move(settings), {}}, queue_(ctx_.settings.queueLabel) {}

MacAppHost::~MacAppHost() {
    ctx_.stop.request_stop();  // waits in queued work end at once
}

std::optional<MacAppHost::Routed> MacAppHost::route(std::string_view path) {
    queue_.assertCurrent();
    auto query = route::parse(path);
    if (!query) return std::nullopt;
    return route(*query);
}

std::optional<MacAppHost::Routed> MacAppHost::route(const Query& query) {
    queue_.assertCurrent();
    return dispatcher_.route(query);
}

}  // namespace zuroru
