#pragma once
// A private connection to the X server for work off the main thread (the Mac app host's
// queue). XCB reports errors per request, so a window that vanishes mid-request gives an empty
// answer here instead of reaching a process-wide error handler. Calls are serialised by a
// mutex, so the connection may be shared by several adapters.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::adapters {

// An answer of XCB, freed when it goes out of scope; null when the request failed.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
XcbReply<T> xcbReply(T* r) {
    return XcbReply<T>(r, &std::free);
}

class XcbDisplay {
  public:
    XcbDisplay();  // connects to $DISPLAY; ok() tells whether that worked
    ~XcbDisplay();
    XcbDisplay(const XcbDisplay&) = delete;
    XcbDisplay& operator=(const XcbDisplay&) = delete;

    bool ok() const { return conn_ != nullptr; }
    xcb_connection_t* conn() const { return conn_; }
    xcb_window_t root() const { return root_; }
    std::mutex& mutex() { return mutex_; }

    // The rest must be called with mutex() held.
    xcb_atom_t atom(const std::string& name);
    std::string atomName(xcb_atom_t atom);
    // Items of a 32-bit property of the given type (XCB_ATOM_ANY for any); empty when unset.
    std::vector<uint32_t> cardinals(xcb_window_t w, const std::string& name,
                                    xcb_atom_t type = XCB_ATOM_ANY);
    // An 8-bit property as bytes; absent when unset.
    std::optional<std::string> bytes(xcb_window_t w, const std::string& name,
                                     xcb_atom_t type = XCB_ATOM_ANY);
    // _NET_WM_NAME, else WM_NAME; "" when it has none.
    std::string title(xcb_window_t w);
    // WM_CLASS: instance and class.
    std::pair<std::string, std::string> wmClass(xcb_window_t w);
    // _NET_WM_PID, else what the X-Resource extension knows of the client; 0 when unknown.
    int64_t pid(xcb_window_t w);
    // Drops what the server sent unasked (errors of requests whose answer was empty).
    void drainEvents();
    // Sends a client message to the root window the way pagers ask the window manager.
    void rootMessage(xcb_window_t w, const std::string& type, std::vector<uint32_t> data);

  private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::mutex mutex_;
    std::map<std::string, xcb_atom_t> atoms_;
    std::map<xcb_atom_t, std::string> names_;
    bool hasRes_ = false;
};

}  // namespace zuroru::adapters
