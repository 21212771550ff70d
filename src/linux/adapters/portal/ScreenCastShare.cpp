/*
 * Shares windows through the desktop portal, as pictures alone or with keyboard and pointer input.
 * A start runs in two asynchronous steps, creating the session and then starting it, with its
 * state in a Starting that keeps itself alive until finish(). On success the session moves into a
 * ScreenCastShare, which opens the PipeWire connection and answers frame queries by stream node. A
 * share ends through end(), when the portal or PipeWire stops it, or through close(), when its
 * owner does; closed_ and told_ keep the two from reporting twice. Session work belongs on the
 * main thread, while the last owner may let go on another.
 */
#include "linux/adapters/portal/ScreenCastShare.h"

#include <gio/gio.h>
#include <libportal-gtk3/portal-gtk3.h>
#include <libportal/portal.h>

#include <thread>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/pipewire/PipeWireCast.h"
#include "linux/adapters/portal/LibportalRemoteDesktop.h"
#include "linux/adapters/portal/PortalRequest.h"

namespace zuroru::adapters {

namespace {

// Runs `fn` on the main loop, later, whichever thread asks. (Not g_main_context_invoke: from
// a thread of its own, while the main thread is outside the loop, that runs `fn` at once on
// the asking thread.)
void later(std::function<void()> fn) {
    // Freed by the destroy notify below, which GLib runs once the source is removed after its
    // single run.
    auto* copy = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        copy, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A failed step as the portal's response: the person's cancel is 1, anything else 2.
ShareOutcome failed(const GErrorHolder& error, const char* step) {
    // The cancel carries no error text, so finish() logs nothing for it.
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return {1, "", {}, ""};
    return {2, std::string(step) + ": " + error.messageOr("no reason given"), {}, ""};
}

std::vector<SharedStream> streamsOf(XdpSession* session) {
    std::vector<SharedStream> out;
    GVariant* streams = xdp_session_get_streams(session);  // the session's own
    if (!streams || !g_variant_is_of_type(streams, G_VARIANT_TYPE("a(ua{sv})"))) return out;
    GVariantIter it;
    g_variant_iter_init(&it, streams);
    guint32 node = 0;
    GVariant* properties = nullptr;
    // The loop call frees properties before each next step, so it must not be released in the
    // body, and leaving the loop early would leak it.
    while (g_variant_iter_loop(&it, "(u@a{sv})", &node, &properties)) {
        SharedStream s{node, 0, 0};
        gint32 w = 0, h = 0;
        // A missing or non-positive size leaves 0 by 0, meaning unknown; the stream is still
        // listed.
        if (g_variant_lookup(properties, "size", "(ii)", &w, &h) && w > 0 && h > 0) {
            s.width = w;
            s.height = h;
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

// A start in flight. The portal's calls hold it (through `self`) until it finishes; a start
// abandoned while the portal never answers stays with them.
struct ScreenCastShare::Starting {
    GRef<XdpPortal> portal;
    GRef<GCancellable> cancellable{g_cancellable_new()};  // the session's creation
    XdpParent* parent = nullptr;
    // Owned here until the started session is moved into the share; the destructor releases it if
    // that never happens.
    XdpSession* session = nullptr;
    Done done;
    bool withInput = false;  // a remote-desktop session: keyboard and pointer too
    bool abandoned = false;
    ShareOutcome outcome;
    std::shared_ptr<ScreenCastShare> share;
    // A deliberate cycle: the portal's callbacks carry a bare pointer, and this reference is what
    // keeps it valid. finish() breaks it.
    std::shared_ptr<Starting> self;
    ~Starting() {
        if (parent) xdp_parent_free(parent);
        if (session) g_object_unref(session);
    }
};

ScreenCastShare::Abandon ScreenCastShare::start(const std::string& restoreToken, GtkWindow* parent,
                                                Done done) {
    auto s = std::make_shared<Starting>();
    s->done = std::move(done);
    if (parent) s->parent = xdp_parent_new_gtk(parent);
    return begin(std::move(s), restoreToken);
}

// Takes no restore token, because the remote-desktop request in begin() passes none: the person is
// asked each time.
ScreenCastShare::Abandon ScreenCastShare::startWithInput(GtkWindow* parent, Done done) {
    auto s = std::make_shared<Starting>();
    s->done = std::move(done);
    s->withInput = true;
    if (parent) s->parent = xdp_parent_new_gtk(parent);
    return begin(std::move(s), "");
}

ScreenCastShare::Abandon ScreenCastShare::begin(std::shared_ptr<Starting> starting,
                                                const std::string& restoreToken) {
    Starting* s = starting.get();
    s->self = starting;
    // Holds the start weakly, so calling it after the start has finished and gone does nothing.
    Abandon abandon = [weak = std::weak_ptr<Starting>(starting)] {
        auto s = weak.lock();
        if (!s || s->abandoned) return;
        s->abandoned = true;
        // Also lets go of whatever the callback had captured, without waiting for the portal's
        // answer.
        s->done = nullptr;
        // The session's end takes its dialog down. Not the request's (GNOME 43's backend
        // crashes on that, with or without the session's end): that only before there is a
        // session, and so no dialog yet.
        if (s->session)
            xdp_session_close(s->session);
        else
            g_cancellable_cancel(s->cancellable.get());
    };
    s->portal.reset(xdp_portal_new());
    if (!s->portal) {
        s->outcome = {2, "the desktop portal could not be reached", {}, ""};
        // Put off to the loop so that done does not run before the caller has received its
        // Abandon.
        later([s] { finish(s); });
        return abandon;
    }
    // Serves both kinds of session; withInput must pick the finish function that matches the
    // create call made below.
    auto created = [](GObject* portal, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Starting*>(data);
        GErrorHolder error;
        s->session = s->withInput ? xdp_portal_create_remote_desktop_session_finish(
                                        XDP_PORTAL(portal), result, error.out())
                                  : xdp_portal_create_screencast_session_finish(
                                        XDP_PORTAL(portal), result, error.out());
        // The abandon found no session to close, yet the creation may have succeeded before the
        // cancel took effect, so it is closed here.
        if (s->abandoned) {
            if (s->session) xdp_session_close(s->session);
            return finish(s);
        }
        if (!s->session) {
            s->outcome = failed(error, "the screen-cast session could not be made");
            return finish(s);
        }
        xdp_session_start(
            s->session, s->parent, nullptr,
            [](GObject* session, GAsyncResult* result, gpointer data) {
                auto* s = static_cast<Starting*>(data);
                GErrorHolder error;
                const bool started =
                    xdp_session_start_finish(XDP_SESSION(session), result, error.out());
                if (s->abandoned) {  // closed then, but a late answer may have started it
                    if (xdp_session_get_session_state(s->session) == XDP_SESSION_ACTIVE)
                        xdp_session_close(s->session);
                    return finish(s);
                }
                if (!started) {
                    s->outcome = failed(error, "the share did not start");
                    return finish(s);
                }
                auto share = std::shared_ptr<ScreenCastShare>(new ScreenCastShare);
                // The destructor compares against this thread to decide where the session may be
                // released.
                share->mainThread_ = std::this_thread::get_id();
                // The share takes over the reference. s->session must become null, or ~Starting
                // would release the session a second time.
                share->session_ = std::exchange(s->session, nullptr);
                share->streams_ = streamsOf(share->session_);
                s->outcome.streams = share->streams_;
                s->outcome.restoreToken =
                    GChars(xdp_session_get_restore_token(share->session_)).str();
                if (s->withInput) {
                    // What the person granted, which may be less than was asked. With neither
                    // device input_ stays null, and input() hands out nothing.
                    const XdpDeviceType devices = xdp_session_get_devices(share->session_);
                    s->outcome.keyboard = devices & XDP_DEVICE_KEYBOARD;
                    s->outcome.pointer = devices & XDP_DEVICE_POINTER;
                    if (devices)
                        share->input_ = std::make_shared<LibportalRemoteDesktop>(
                            GRef<XdpSession>::retain(share->session_));
                }
                std::vector<uint32_t> nodes;
                for (auto& stream : share->streams_) nodes.push_back(stream.node);
                // The PipeWire thread's word of the end goes to the main thread, to a
                // share that may be gone by then.
                std::weak_ptr<ScreenCastShare> weak = share;
                // The callback holds the share weakly: a strong pointer would make the share own
                // itself through cast_, and it would never be destroyed.
                share->cast_ = std::make_unique<PipeWireCast>(
                    xdp_session_open_pipewire_remote(share->session_), nodes, [weak] {
                        later([weak] {
                            if (auto alive = weak.lock()) alive->end();
                        });
                    });
                // A share without a stream or a working connection is reported as a failure. It is
                // closed before "closed" is connected, so this end cannot reach end().
                if (nodes.empty() || !share->cast_->error().empty()) {
                    s->outcome.response = 2;
                    s->outcome.error =
                        nodes.empty() ? "the portal shared no window" : share->cast_->error();
                    share->close();
                    return finish(s);
                }
                // The handler gets a bare pointer, so the destructor has to disconnect it before
                // the share is gone.
                share->closedHandler_ = g_signal_connect(
                    share->session_, "closed", G_CALLBACK(+[](XdpSession*, gpointer self) {
                        static_cast<ScreenCastShare*>(self)->end();
                    }),
                    share.get());
                // Response 0 is what makes finish() pass the share on; until here the outcome must
                // not claim success.
                s->outcome.response = 0;
                s->share = std::move(share);
                finish(s);
            },
            s);
    };
    // Both ask for windows, with the cursor left out of the pictures. The screen cast alone asks
    // for a lasting permission, and an empty restore token goes as null, meaning a fresh choice.
    if (s->withInput)
        xdp_portal_create_remote_desktop_session(
            s->portal.get(), XdpDeviceType(XDP_DEVICE_KEYBOARD | XDP_DEVICE_POINTER),
            XDP_OUTPUT_WINDOW, XDP_REMOTE_DESKTOP_FLAG_NONE, XDP_CURSOR_MODE_HIDDEN,
            s->cancellable.get(), created, s);
    else
        xdp_portal_create_screencast_session(
            s->portal.get(), XDP_OUTPUT_WINDOW, XDP_SCREENCAST_FLAG_NONE, XDP_CURSOR_MODE_HIDDEN,
            XDP_PERSIST_MODE_PERSISTENT, restoreToken.empty() ? nullptr : restoreToken.c_str(),
            s->cancellable.get(), created, s);
    return abandon;
}

void ScreenCastShare::finish(Starting* starting) {
    // Taking self out breaks the cycle, and the local pointer keeps the start alive to the end of
    // this function. Each path of a start must come here last, since s may be gone afterwards.
    std::shared_ptr<Starting> s = std::move(starting->self);
    if (s->abandoned) return;
    if (!s->outcome.error.empty()) base::log("screen cast: " + s->outcome.error);
    if (s->done)
        s->done(s->outcome.response == 0 ? std::move(s->share) : nullptr, std::move(s->outcome));
}

// Sets up neither session nor cast, so frame queries come back empty and ended() is true.
ScreenCastShare::ScreenCastShare(std::vector<SharedStream> streams)
    : streams_(std::move(streams)), mainThread_(std::this_thread::get_id()) {}

ScreenCastShare::~ScreenCastShare() {
    cast_.reset();  // joins the PipeWire thread
    if (!session_) return;
    // Disconnected before the close, so that the "closed" signal does not call into a share being
    // destroyed.
    if (closedHandler_) g_signal_handler_disconnect(session_, closedHandler_);
    // The last owner may be the host's queue: the session is closed and released on the main
    // thread (at once when this is it).
    auto release = [](XdpSession* session) {
        // A session that has already ended is not closed again, but its reference is still
        // dropped.
        if (xdp_session_get_session_state(session) == XDP_SESSION_ACTIVE)
            xdp_session_close(session);
        g_object_unref(session);
    };
    if (std::this_thread::get_id() == mainThread_)
        release(session_);
    else
        later([session = session_, release] { release(session); });
}

std::optional<platform::Image> ScreenCastShare::latest(uint32_t node, uint64_t* sequence) const {
    // Zeroed first, so a caller that gets no picture does not keep an old number.
    if (sequence) *sequence = 0;
    const LatestFrame* frames = cast_ ? cast_->frames(node) : nullptr;
    // Once the share is closed its last picture is withheld, even if the cast still has it.
    if (!frames || closed_) return std::nullopt;
    return frames->latest(sequence);
}

bool ScreenCastShare::read(uint32_t node,
                           const std::function<void(const platform::Image&)>& read) const {
    const LatestFrame* frames = cast_ ? cast_->frames(node) : nullptr;
    // False without calling read when the node is unknown or the share is closed.
    return frames && !closed_ && frames->read(read);
}

uint64_t ScreenCastShare::sequence(uint32_t node) const {
    const LatestFrame* frames = cast_ ? cast_->frames(node) : nullptr;
    // Unlike latest(), this does not look at closed_: the number stays readable after the end.
    return frames ? frames->sequence() : 0;
}

std::optional<std::pair<int, int>> ScreenCastShare::frameSize(uint32_t node) const {
    const LatestFrame* frames = cast_ ? cast_->frames(node) : nullptr;
    if (!frames || closed_) return std::nullopt;
    return frames->size();
}

void ScreenCastShare::setFrameListener(std::function<void(uint32_t node)> frame) {
    // Without a cast there are no frames to announce, and the listener is dropped.
    if (cast_) cast_->setFrameListener(std::move(frame));
}

bool ScreenCastShare::ended() const {
    return closed_ || !cast_ || cast_->ended();
}

void ScreenCastShare::onEnded(std::function<void()> listener) {
    listener_ = std::move(listener);
    // Covers an end the cast already shows while end() has yet to run, and a share that has no
    // cast. Setting told_ now keeps end() from calling the listener again, and later() keeps it
    // from running inside this call.
    if (ended() && !told_) {
        told_ = true;
        later([weak = weak_from_this()] {
            if (auto alive = weak.lock(); alive && alive->listener_) alive->listener_();
        });
    }
}

std::shared_ptr<RemoteDesktopInput> ScreenCastShare::input() const {
    return input_;
}

void ScreenCastShare::end() {
    // Set before the stops, so frame queries are refused from here on. Both the "closed" signal
    // and the PipeWire thread's word can lead here; the stops are then repeated, but told_ lets
    // the listener through once.
    closed_ = true;
    if (input_) input_->stop();
    if (cast_) cast_->stop();
    if (told_) return;
    told_ = true;
    if (listener_) listener_();
}

void ScreenCastShare::close() {
    // The exchange lets one caller through, and none once end() has run.
    if (closed_.exchange(true)) return;
    // The owner asked for this end and so is not told of it: the "closed" signal that may follow
    // finds told_ set.
    told_ = true;
    if (input_) input_->stop();
    if (session_ && xdp_session_get_session_state(session_) == XDP_SESSION_ACTIVE)
        xdp_session_close(session_);
    if (cast_) cast_->stop();
}

namespace {

// Blocks the calling thread until the portal replies, for up to 5000 ms. No bus, an error, a
// timeout or a value of another type all give 0.
unsigned portalVersion(const char* interface) {
    GErrorHolder error;
    GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return 0;
    GVariantRef reply(g_dbus_connection_call_sync(
        bus.get(), portalService, portalObject, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, error.out()));
    return portalVersionFromReply(reply.get()).value_or(0);
}

}  // namespace

unsigned screenCastVersion() {
    return portalVersion("org.freedesktop.portal.ScreenCast");
}

unsigned remoteDesktopVersion() {
    return portalVersion("org.freedesktop.portal.RemoteDesktop");
}

// Asks the portal afresh on each call, with the same possible wait, as nothing is cached.
bool screenCastAvailable() {
    return screenCastVersion() > 0;
}

}  // namespace zuroru::adapters
