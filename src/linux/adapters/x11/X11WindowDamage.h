#pragma once
// Which windows changed: a Damage object on each window asked about, on a connection of its
// own (its events never meet the shared connection's), read by a thread of its own. Each
// damage report grows the window's count and calls the listener; a destroyed window is
// forgotten.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "linux/adapters/UniqueFd.h"

namespace zuroru::adapters {

class X11WindowDamage {
  public:
    X11WindowDamage();  // connects to $DISPLAY; ok() tells whether Damage is there
    ~X11WindowDamage();
    X11WindowDamage(const X11WindowDamage&) = delete;
    X11WindowDamage& operator=(const X11WindowDamage&) = delete;

    bool ok() const { return conn_ != nullptr; }
    // The window's count of damage reports, watching it from now on when it was not yet;
    // every report the server sent before this call is counted. Absent when the window cannot
    // be watched (gone, or no Damage).
    std::optional<uint64_t> changes(uint64_t id);
    // Whether the window is watched now (a destroyed one is not, even when its id comes back).
    bool watching(uint64_t id);
    void setListener(std::function<void(uint64_t id)> changed);
    size_t watched();

  private:
    struct Watch {
        uint32_t damage = 0;  // xcb_damage_damage_t
        uint64_t count = 0;
        uint64_t askedAt = 0;  // of asks_, to let the longest unasked one go first
    };
    static constexpr size_t kMostWatched = 64;

    void run();
    // Handles the events XCB holds (with mutex_ held); the ids whose count grew are added.
    void handleQueued(std::vector<uint64_t>& grown);
    void notify(const std::vector<uint64_t>& grown);

    xcb_connection_t* conn_ = nullptr;
    uint8_t firstEvent_ = 0;
    std::mutex mutex_;  // the connection's events and watches_
    std::map<uint64_t, Watch> watches_;
    uint64_t asks_ = 0;
    std::mutex listenerMutex_;
    std::function<void(uint64_t)> listener_;
    UniqueFd wake_;  // an eventfd that ends the thread
    std::thread thread_;
};

}  // namespace zuroru::adapters
