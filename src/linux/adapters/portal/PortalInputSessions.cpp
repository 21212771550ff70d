/*
 * Looks a window's session up afresh on every call; the returned function refers to shares, which
 * must outlive it.
 */
#include "linux/adapters/portal/PortalInputSessions.h"

namespace zuroru::adapters {

std::function<std::shared_ptr<RemoteDesktopInput>(uint64_t window)> sessionsOf(
    const ScreenCastShares& shares, std::string ownAppID) {
    return [&shares,
            own = std::move(ownAppID)](uint64_t window) -> std::shared_ptr<RemoteDesktopInput> {
        // A larger number would be cut by the cast and could name another share's node.
        if (window == 0 || window > UINT32_MAX) return nullptr;
        auto entry = shares.byNode(uint32_t(window));
        if (!entry || entry->app == own || entry->share->ended()) return nullptr;
        return entry->share->input();
    };
}

}  // namespace zuroru::adapters
