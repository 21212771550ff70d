/*
 * Passes input events on to a libportal session while that session is open and the device was
 * allowed. The constructor settles both device flags once; after that the only thing that changes
 * is closed_, which is set by the session's "closed" signal or by stop() and never cleared. Each
 * input method checks its flag and closed_ through can() before it touches the session.
 */
#include "linux/adapters/portal/LibportalRemoteDesktop.h"

#include <memory>

namespace zuroru::adapters {

namespace {

using Closed = std::shared_ptr<std::atomic<bool>>;

void onClosed(XdpSession*, gpointer data) {
    static_cast<Closed*>(data)->get()->store(true);
}

// GObject runs this when the connection goes, which frees the handler's own heap copy of the
// shared pointer.
void dropClosed(gpointer data, GClosure*) {
    delete static_cast<Closed*>(data);
}

}  // namespace

LibportalRemoteDesktop::LibportalRemoteDesktop(GRef<XdpSession> session)
    : session_(std::move(session)) {
    // For an unusable session no handler is connected and closed_ stays true, so every later call
    // returns false before session_ is used.
    if (!session_ || xdp_session_get_session_type(session_.get()) != XDP_SESSION_REMOTE_DESKTOP ||
        xdp_session_get_session_state(session_.get()) != XDP_SESSION_ACTIVE) {
        closed_->store(true);
        return;
    }
    const XdpDeviceType devices = xdp_session_get_devices(session_.get());
    pointer_ = devices & XDP_DEVICE_POINTER;
    keyboard_ = devices & XDP_DEVICE_KEYBOARD;
    closedHandler_ = g_signal_connect_data(session_.get(), "closed", G_CALLBACK(onClosed),
                                           new Closed(closed_), dropClosed, GConnectFlags(0));
}

LibportalRemoteDesktop::~LibportalRemoteDesktop() {
    // closedHandler_ is 0 when the constructor gave up early, and session_ may then be null.
    if (closedHandler_) g_signal_handler_disconnect(session_.get(), closedHandler_);
    // The last owner may be the host's queue: the session's reference goes on the main thread.
    if (XdpSession* session = session_.release())
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, session,
            g_object_unref);
}

bool LibportalRemoteDesktop::pointerPosition(uint32_t stream, double x, double y) {
    if (!can(pointer_)) return false;
    xdp_session_pointer_position(session_.get(), stream, x, y);
    return true;
}

bool LibportalRemoteDesktop::pointerButton(int evdevButton, bool pressed) {
    if (!can(pointer_)) return false;
    xdp_session_pointer_button(session_.get(), evdevButton,
                               pressed ? XDP_BUTTON_PRESSED : XDP_BUTTON_RELEASED);
    return true;
}

bool LibportalRemoteDesktop::pointerAxis(double dx, double dy, bool finish) {
    if (!can(pointer_)) return false;
    xdp_session_pointer_axis(session_.get(), finish, dx, dy);
    return true;
}

bool LibportalRemoteDesktop::pointerAxisDiscrete(ScrollAxis axis, int steps) {
    if (!can(pointer_)) return false;
    xdp_session_pointer_axis_discrete(
        session_.get(),
        axis == ScrollAxis::vertical ? XDP_AXIS_VERTICAL_SCROLL : XDP_AXIS_HORIZONTAL_SCROLL,
        steps);
    return true;
}

bool LibportalRemoteDesktop::keysym(uint32_t keysym, bool pressed) {
    if (!can(keyboard_)) return false;
    // TRUE marks the number as a keysym, FALSE in keycode() as an evdev code. Keysyms fit in 29
    // bits, so the cast to int loses nothing.
    xdp_session_keyboard_key(session_.get(), TRUE, int(keysym),
                             pressed ? XDP_KEY_PRESSED : XDP_KEY_RELEASED);
    return true;
}

bool LibportalRemoteDesktop::keycode(int evdevCode, bool pressed) {
    if (!can(keyboard_)) return false;
    xdp_session_keyboard_key(session_.get(), FALSE, evdevCode,
                             pressed ? XDP_KEY_PRESSED : XDP_KEY_RELEASED);
    return true;
}

}  // namespace zuroru::adapters
