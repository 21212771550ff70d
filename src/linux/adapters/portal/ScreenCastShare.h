#pragma once
// One ScreenCast portal session: the windows the person shared in the desktop's share dialog,
// and the newest frame of each through PipeWire. The session asks for windows only (no
// monitors), one window a share (the dialog lets the person pick one), the cursor hidden, and
// a share that persists until the person revokes it, so the restore token it answers lets a
// later start skip the dialog.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/WindowCapture.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _XdpSession XdpSession;

namespace zuroru::adapters {

class PipeWireCast;
class LibportalRemoteDesktop;
class RemoteDesktopInput;

struct SharedStream {           // one window the person shared
    uint32_t node = 0;          // PipeWire node id, also the window's id in the route
    int width = 0, height = 0;  // logical size the portal reported (0 when it gave none)
};

struct ShareOutcome {
    int response = 2;   // the portal's: 0 shared, 1 the person cancelled, 2 other end
    std::string error;  // "" unless something failed (text for the logs and answers)
    std::vector<SharedStream> streams;
    std::string restoreToken;  // "" when the portal gave none
    // A remote-desktop share: the devices the person allowed ("Allow remote interaction").
    bool keyboard = false, pointer = false;
};

// The share's calls are virtual for the doubles of unit tests (tests/unit/adapters).
class ScreenCastShare : public std::enable_shared_from_this<ScreenCastShare> {
  public:
    using Done = std::function<void(std::shared_ptr<ScreenCastShare>, ShareOutcome)>;
    // Main thread: gives a start up where it stands. The session it made is closed (which
    // takes the desktop's dialog down), or before there is one the portal's request; `done`
    // never runs, and a share the portal still answers is closed at once.
    using Abandon = std::function<void()>;

    // Main thread. Creates the session (restoreToken when not ""), starts it with the share
    // dialog over `parent` (null: no parent) and opens the PipeWire remote. `done` runs once,
    // later, on the main thread, unless the start is abandoned; the share is null unless the
    // response is 0.
    static Abandon start(const std::string& restoreToken, GtkWindow* parent, Done done);
    // Main thread. As start(), as a remote-desktop session: the same dialog asks for the
    // window and to allow its keyboard and pointer, which input() then sends. The portal's
    // remote desktop keeps no restore token before its version 2 (GNOME 43 has 1), so the
    // dialog shows at every start: keep the share for the application's run.
    static Abandon startWithInput(GtkWindow* parent, Done done);

    virtual ~ScreenCastShare();
    ScreenCastShare(const ScreenCastShare&) = delete;
    ScreenCastShare& operator=(const ScreenCastShare&) = delete;

    const std::vector<SharedStream>& streams() const { return streams_; }
    // Any one thread (the host's queue): the newest frame of a stream, 32 bits B, G, R, X, and
    // a count that grows with every new buffer (for a frame cache); absent before the first
    // buffer, after the stream ended, and for a node this share does not have.
    std::optional<platform::Image> latest(uint32_t node, uint64_t* sequence = nullptr) const;
    // Any thread: `read` sees the newest frame in place (briefly: the stream waits for it);
    // false, and no call, when latest() would be absent.
    bool read(uint32_t node, const std::function<void(const platform::Image&)>& read) const;
    // Any thread: the count latest() gives, without the copy (0 for a node this share lacks).
    virtual uint64_t sequence(uint32_t node) const;
    // Any thread: the window's size in pixels as its newest frame has it (the crop of the
    // stream's buffer); absent as latest() is.
    std::optional<std::pair<int, int>> frameSize(uint32_t node) const;
    // Any thread: the person stopped sharing, the window closed, or the session closed.
    virtual bool ended() const;
    // Main thread: `listener` runs once, on the main thread, when the share ends (at once
    // when it has ended already); a later call replaces it. Not run by close().
    virtual void onEnded(std::function<void()> listener);
    // Any thread: `frame` runs on the share's own thread with a stream's node after each new
    // frame; never after a later call returns. It must not call back into the share.
    virtual void setFrameListener(std::function<void(uint32_t node)> frame);
    // Main thread: ends the session and its streams (ended() is true from then on).
    virtual void close();
    // Any thread: the share's keyboard and pointer; null unless it was started with input and
    // the person allowed a device. Its calls are refused once the share ended.
    virtual std::shared_ptr<RemoteDesktopInput> input() const;

  protected:
    // A share of these streams with no portal session behind it (a test's double).
    explicit ScreenCastShare(std::vector<SharedStream> streams);

  private:
    struct Starting;
    ScreenCastShare() = default;
    static Abandon begin(std::shared_ptr<Starting> starting, const std::string& restoreToken);
    static void finish(Starting* starting);
    void end();

    XdpSession* session_ = nullptr;  // one reference
    unsigned long closedHandler_ = 0;
    std::vector<SharedStream> streams_;
    std::unique_ptr<PipeWireCast> cast_;
    std::shared_ptr<LibportalRemoteDesktop> input_;  // set before the share is handed out
    std::atomic<bool> closed_{false};
    std::function<void()> listener_;
    bool told_ = false;
    std::thread::id mainThread_;  // where the share started
};

// Whether the desktop offers ScreenCast: the portal's interface answers a `version`; main
// thread, a bounded wait.
bool screenCastAvailable();
// The interface's version, 0 when the desktop has none (persisting a share needs 4).
unsigned screenCastVersion();
// The RemoteDesktop interface's version, 0 when the desktop has none: startWithInput() needs
// 1 (GNOME 43 has 1; persisting a remote-desktop share would need 2).
unsigned remoteDesktopVersion();

}  // namespace zuroru::adapters
