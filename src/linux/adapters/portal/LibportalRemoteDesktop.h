#pragma once
// The input calls of a libportal remote-desktop session. libportal sends each as a D-Bus call
// without waiting for its answer (in the order made, on one connection), so a call is refused
// here only when the session has ended or the person did not allow the device it needs. The
// session is started on the main thread; the calls may come from any one thread.
#include <libportal/portal.h>

#include <atomic>
#include <memory>

#include "linux/adapters/GRef.h"
#include "linux/adapters/portal/RemoteDesktopInput.h"

namespace zuroru::adapters {

class LibportalRemoteDesktop : public RemoteDesktopInput {
  public:
    // Main thread, with a session that was started: its devices are read now, its end is
    // followed from then on.
    explicit LibportalRemoteDesktop(GRef<XdpSession> session);
    ~LibportalRemoteDesktop() override;

    bool pointerPosition(uint32_t stream, double x, double y) override;
    bool pointerButton(int evdevButton, bool pressed) override;
    bool pointerAxis(double dx, double dy, bool finish) override;
    bool pointerAxisDiscrete(ScrollAxis axis, int steps) override;
    bool keysym(uint32_t keysym, bool pressed) override;
    bool keycode(int evdevCode, bool pressed) override;

    bool pointerAllowed() const { return pointer_; }
    bool keyboardAllowed() const { return keyboard_; }
    bool ended() const { return closed_->load(); }
    // Refuses every call from now on (the share ended: its window closed, say).
    void stop() { closed_->store(true); }

  private:
    bool can(bool device) const { return device && !closed_->load(); }

    GRef<XdpSession> session_;
    bool pointer_ = false, keyboard_ = false;
    // Shared with the signal handler, which the main thread may run after this object went.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    gulong closedHandler_ = 0;
};

}  // namespace zuroru::adapters
