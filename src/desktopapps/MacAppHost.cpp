#include "desktopapps/MacAppHost.h"

namespace zuroru {

MacAppHost::MacAppHost(Services services, Settings settings)
    : ctx_{std::move(services), std::move(settings), {}}, queue_(ctx_.settings.queueLabel) {
    // Changes come on the capture's thread, often in bursts: one visit of the queue takes
    // every window that changed until it runs.
    ctx_.s.capture.setChangeListener([this](uint64_t id) {
        std::lock_guard lock(changedMutex_);
        const bool first = changed_.empty();
        changed_.insert(id);
        if (first) queue_.post([this] { captureChanged(); });
    });
}

MacAppHost::~MacAppHost() {
    ctx_.s.capture.setChangeListener(nullptr);  // no change is posted from here on
    ctx_.stop.request_stop();                   // waits in queued work end at once
}

void MacAppHost::captureChanged() {
    std::set<uint64_t> ids;
    {
        std::lock_guard lock(changedMutex_);
        ids.swap(changed_);
    }
    for (uint64_t id : ids) windows_.changed(id);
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

void MacAppHost::restoreGrants() {
    DesktopAppConsent* consent = ctx_.s.consent;
    if (!consent) return;
    // The consent outlives the host, and the queue's work ends before the host does.
    queue_.post([this, consent] {
        std::vector<std::string> running;
        for (const auto& grant : consent->granted())
            if (!grant.token.empty() && !library_.instances(grant.app).empty())
                running.push_back(grant.app);
        if (!running.empty())
            ctx_.s.mainQueue.post([consent, running] { consent->restore(running); });
    });
}

}  // namespace zuroru
