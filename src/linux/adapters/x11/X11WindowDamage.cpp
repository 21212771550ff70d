#include "linux/adapters/x11/X11WindowDamage.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <xcb/damage.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zuroru::adapters {

X11WindowDamage::X11WindowDamage() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    const auto* ext = xcb_get_extension_data(c, &xcb_damage_id);
    // The version must be asked before any other request of the extension.
    auto* version = ext && ext->present
                        ? xcb_damage_query_version_reply(
                              c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, 1), nullptr)
                        : nullptr;
    wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!version || !wake_) {
        std::free(version);
        xcb_disconnect(c);
        return;
    }
    std::free(version);
    conn_ = c;
    firstEvent_ = ext->first_event;
    thread_ = std::thread([this] { run(); });
}

X11WindowDamage::~X11WindowDamage() {
    if (!conn_) return;
    const uint64_t one = 1;
    if (write(wake_.get(), &one, sizeof one) < 0) {
        // An eventfd counter cannot overflow from one write; nothing else can fail here.
    }
    thread_.join();
    xcb_disconnect(conn_);  // the server drops the Damage objects with the connection
}

std::optional<uint64_t> X11WindowDamage::changes(uint64_t id) {
    if (!conn_) return std::nullopt;
    std::vector<uint64_t> grown;
    std::lock_guard lock(mutex_);
    const auto w = xcb_window_t(id);
    auto it = watches_.find(id);
    if (it == watches_.end()) {
        if (watches_.size() >= kMostWatched) {
            auto oldest = std::min_element(watches_.begin(), watches_.end(), [](auto& a, auto& b) {
                return a.second.askedAt < b.second.askedAt;
            });
            xcb_damage_destroy(conn_, oldest->second.damage);
            watches_.erase(oldest);
        }
        const uint32_t damage = xcb_generate_id(conn_);
        auto created =
            xcb_damage_create_checked(conn_, damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // To hear of the window's end; this connection's selection only.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, w, XCB_CW_EVENT_MASK, &mask);
        if (auto* error = xcb_request_check(conn_, created)) {
            std::free(error);
            return std::nullopt;
        }
        it = watches_.emplace(id, Watch{damage, 0, 0}).first;
    } else {
        // A round trip: every report the server sent before it is then in XCB's queue.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    handleQueued(grown);
    it = watches_.find(id);
    if (it == watches_.end()) return std::nullopt;  // destroyed meanwhile
    it->second.askedAt = ++asks_;
    return it->second.count;
}

void X11WindowDamage::setListener(std::function<void(uint64_t)> changed) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(changed);
}

bool X11WindowDamage::watching(uint64_t id) {
    std::lock_guard lock(mutex_);
    return watches_.contains(id);
}

size_t X11WindowDamage::watched() {
    std::lock_guard lock(mutex_);
    return watches_.size();
}

void X11WindowDamage::handleQueued(std::vector<uint64_t>& grown) {
    bool subtracted = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == firstEvent_ + XCB_DAMAGE_NOTIFY) {
            auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            if (auto it = watches_.find(d->drawable); it != watches_.end()) {
                ++it->second.count;
                grown.push_back(d->drawable);
            }
            // Empties the window's damage, so that its next change is reported again.
            xcb_damage_subtract(conn_, d->damage, XCB_NONE, XCB_NONE);
            subtracted = true;
        } else if (type == XCB_DESTROY_NOTIFY) {
            // The server destroyed its Damage object with it.
            watches_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
        }
        std::free(e);
    }
    if (subtracted) xcb_flush(conn_);
}

void X11WindowDamage::notify(const std::vector<uint64_t>& grown) {
    if (grown.empty()) return;
    std::lock_guard lock(listenerMutex_);
    if (!listener_) return;
    for (uint64_t id : grown) listener_(id);
}

void X11WindowDamage::run() {
    pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    std::vector<uint64_t> grown;
    while (!xcb_connection_has_error(conn_)) {
        if (poll(fds, 2, -1) < 0) continue;  // a signal
        if (fds[1].revents) return;
        grown.clear();
        {
            std::lock_guard lock(mutex_);
            handleQueued(grown);
        }
        notify(grown);
    }
}

}  // namespace zuroru::adapters
