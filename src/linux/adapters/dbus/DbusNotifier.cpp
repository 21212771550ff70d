/*
 * Runs its work on the main queue around one shared State. The first permission request or
 * delivery opens the session bus; once that answers, the code subscribes to two signals, asks for
 * the service's capabilities and then sends the notes that waited meanwhile. The reply to each
 * sent note brings an id, under which its userInfo is kept until the note is closed or newer ones
 * push it out, and a click signal is matched through that id. Callbacks hold State only weakly, so
 * they do nothing once the notifier is gone.
 */
#include "linux/adapters/dbus/DbusNotifier.h"

#include <gio/gio.h>

#include <deque>
#include <map>
#include <mutex>

#include "base/Log.h"
#include "base/MainQueue.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::adapters {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using UserInfo = std::map<std::string, std::string>;

}  // namespace

struct DbusNotifier::State {
    State(base::MainQueue& q, std::string name, std::string entry)
        : mainQueue(q), appName(std::move(name)), desktopEntry(std::move(entry)) {}
    base::MainQueue& queue() const { return mainQueue; }
    base::MainQueue& mainQueue;
    std::string appName;
    std::string desktopEntry;  // the desktop-file id without ".desktop", as the hint wants it
    // Guards `onClick` alone; the connection fields below have no lock and rely on staying on the
    // main thread.
    mutable std::mutex mutex;
    platform::Notifier::ClickHandler onClick;

    // Main thread only.
    enum class Link { none, connecting, ready, failed };
    // Moves from none to connecting, then to ready or failed, and never back, so a failed
    // connection stays failed for this notifier's life.
    Link link = Link::none;
    GRef<GCancellable> cancellable{g_cancellable_new()};
    GRef<GDBusConnection> bus;
    guint actionSubscription = 0, closedSubscription = 0;
    bool markup = true;  // until the service says otherwise: escaping is the safe side
    std::deque<platform::UserNotification> waiting;  // until the service's first answer
    std::map<uint32_t, UserInfo> live;               // by the service's id
    // `live` is sorted by id, not by age, so this records arrival order; change both together.
    std::deque<uint32_t> order;                      // of `live`, oldest first
    bool failureLogged = false;
};

namespace {

using State = DbusNotifier::State;

// What an asynchronous call carries: the notifier, weakly (it may be gone by the answer).
struct Call {
    std::weak_ptr<State> state;
    UserInfo userInfo;
};

// One flag covers a missing bus and a refused notification alike: whichever comes first is logged,
// and later failures stay silent.
void logFailure(State& state, const std::string& why) {
    if (state.failureLogged) return;
    state.failureLogged = true;
    base::log(base::LogLevel::Error, "notifications", "cannot show notifications: " + why);
}

// An unknown id changes nothing, so a close signal for a note already pushed out is harmless.
void forget(State& state, uint32_t id) {
    if (state.live.erase(id)) std::erase(state.order, id);
}

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
              GVariant* params, gpointer data) {
    auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state) return;
    // The type is checked first because g_variant_get requires a format that matches the value.
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        // "&s" borrows the string from `params`, so `action` must not be freed or kept after this
        // handler.
        g_variant_get(params, "(u&s)", &id, &action);
        auto it = state->live.find(id);
        // A click leaves the entry in `live`; only a close signal or overflow removes it.
        if (it == state->live.end() || g_strcmp0(action, "default") != 0) return;
        // Copies the userInfo, since the entry may be erased before posted work runs.
        state->queue().runOrPost([weak = std::weak_ptr(state), info = it->second] {
            auto state = weak.lock();
            if (!state) return;
            platform::Notifier::ClickHandler handler;
            {
                std::lock_guard lock(state->mutex);
                // Copied under the lock but called after it is released, so a handler may itself
                // call setClickHandler without deadlocking.
                handler = state->onClick;
            }
            if (handler) handler(info);
        });
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(params, "(uu)", &id, &reason);
        forget(*state, id);
    }
}

// Each subscription owns its own heap-allocated weak pointer, which GLib frees through the last
// lambda once the subscription ends. A strong pointer here would keep State alive for as long as
// the subscription lasts.
guint subscribe(const std::shared_ptr<State>& state, const char* signal) {
    return g_dbus_connection_signal_subscribe(
        state->bus.get(), kName, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onSignal, new std::weak_ptr<State>(state),
        [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); });
}

// Returns a floating variant that the D-Bus call takes over, so the caller must not release it.
GVariant* notifyParameters(const State& state, const platform::UserNotification& note) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    if (note.sound)
        g_variant_builder_add(&hints, "{sv}", "sound-name",
                              g_variant_new_string("message-new-instant"));
    else
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    if (!state.desktopEntry.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(state.desktopEntry.c_str()));
    if (note.threadID) {
        // No common grouping hint exists: tag the session and mark it as a chat message.
        g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
        g_variant_builder_add(&hints, "{sv}", "x-zuroru-thread",
                              g_variant_new_string(note.threadID->c_str()));
    }
    const gchar* actions[] = {"default", "Open", nullptr};
    // The body is text from the page or the service: never markup the service would follow.
    GChars body{state.markup ? g_markup_escape_text(note.body.c_str(), -1)
                             : g_strdup(note.body.c_str())};
    // The 0 asks for a new notification rather than replacing one, and -1 leaves the expiry time
    // to the service. Building the tuple also consumes `hints`.
    return g_variant_new("(susss^asa{sv}i)", state.appName.c_str(), 0u, "", note.title.c_str(),
                         body.get(), actions, &hints, -1);
}

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership before anything else, so the Call is freed on each path, including a
    // cancelled one.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GErrorHolder error;
    GVariantRef reply{
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out())};
    auto state = call->state.lock();
    if (state && reply) {
        guint32 id = 0;
        g_variant_get(reply.get(), "(u)", &id);
        state->live[id] = std::move(call->userInfo);
        // Clicks can be matched only from here on. With maxLive at 64, the 65th unclosed note
        // makes the loop forget the first.
        state->order.push_back(id);
        while (state->order.size() > DbusNotifier::maxLive) forget(*state, state->order.front());
    } else if (state && error && !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        logFailure(*state, error.message());
    }
}

void notify(const std::shared_ptr<State>& state, const platform::UserNotification& note) {
    // The new Call belongs to onNotified, which GIO runs on success, failure, timeout and
    // cancellation alike.
    g_dbus_connection_call(state->bus.get(), kName, kPath, kInterface, "Notify",
                           notifyParameters(*state, note), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, DbusNotifier::callTimeoutMs,
                           state->cancellable.get(), onNotified, new Call{state, note.userInfo});
}

void flush(const std::shared_ptr<State>& state) {
    // Takes the queue out whole, oldest first; the clear makes it certainly empty, which a
    // moved-from deque need not be.
    auto waiting = std::move(state->waiting);
    state->waiting.clear();
    for (const auto& note : waiting) notify(state, note);
}

void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GErrorHolder error;
    GVariantRef reply{
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out())};
    auto state = call->state.lock();
    // Cancellation comes from the notifier's destructor, so nothing is sent then. Other errors,
    // such as a timeout, still lead to ready, with `markup` left at true.
    if (state && (reply || !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
        if (reply) {
            const gchar** borrowed = nullptr;  // the array is ours, its strings the reply's
            g_variant_get(reply.get(), "(^a&s)", &borrowed);
            GMemory<const gchar*> caps{borrowed};
            state->markup = caps && g_strv_contains(caps.get(), "body-markup");
        }
        // Without an answer the service may still take notifications (it says why if not).
        state->link = State::Link::ready;
        flush(state);
    }
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GErrorHolder error;
    GRef<GDBusConnection> bus{g_bus_get_finish(result, error.out())};
    auto state = call->state.lock();
    if (!state || !bus) {
        if (state && !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            state->link = State::Link::failed;
            // Nothing will send these any more, and `show` adds none once the link has failed.
            state->waiting.clear();
            logFailure(*state, error.messageOr("no session bus"));
        }
        return;
    }
    state->bus = std::move(bus);
    // Subscribing comes before the capabilities call, and so before the first note is sent; no
    // click or close can arrive ahead of its subscription.
    state->actionSubscription = subscribe(state, "ActionInvoked");
    state->closedSubscription = subscribe(state, "NotificationClosed");
    g_dbus_connection_call(state->bus.get(), kName, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                           DbusNotifier::callTimeoutMs, state->cancellable.get(), onCapabilities,
                           new Call{state, {}});
}

void connect(const std::shared_ptr<State>& state) {
    // Makes repeated calls harmless: just one attempt is ever made, and a failed one is not
    // retried.
    if (state->link != State::Link::none) return;
    state->link = State::Link::connecting;
    g_bus_get(G_BUS_TYPE_SESSION, state->cancellable.get(), onBus, new Call{state, {}});
}

void show(const std::shared_ptr<State>& state, const platform::UserNotification& note) {
    // May change `link` from none to connecting, so the switch must come after it; the very first
    // note therefore lands in the waiting queue.
    connect(state);
    switch (state->link) {
        case State::Link::ready:
            notify(state, note);
            break;
        case State::Link::failed:
            break;  // logged once already
        default:
            state->waiting.push_back(note);
            // When a 65th note is queued, the oldest is dropped, so the most recent 64 survive a
            // slow start.
            if (state->waiting.size() > DbusNotifier::maxWaiting) state->waiting.pop_front();
    }
}

// "app.desktop" has 11 characters and loses 8, giving "app". An id that is just ".desktop" stays
// whole, so the result is never emptied.
std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.resize(id.size() - suffix.size());
    return id;
}

}  // namespace

DbusNotifier::DbusNotifier(std::string appName, std::string desktopFileId,
                           base::MainQueue& mainQueue)
    : state_(std::make_shared<State>(mainQueue, std::move(appName),
                                     withoutDesktopSuffix(std::move(desktopFileId)))) {}

DbusNotifier::~DbusNotifier() {
    // Calls still out end with "cancelled" and find no notifier.
    g_cancellable_cancel(state_->cancellable.get());
    // Without a bus nothing was subscribed. Unsubscribing stops the signals and lets GLib free the
    // weak pointers.
    if (state_->bus) {
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->actionSubscription);
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->closedSubscription);
    }
}

void DbusNotifier::requestPermission() {
    state_->queue().runOrPost([weak = std::weak_ptr(state_)] {
        if (auto state = weak.lock()) connect(state);
    });
}

void DbusNotifier::deliver(const platform::UserNotification& notification) {
    // The note is copied because posted work may run after the caller's reference has ended; the
    // weak pointer covers a notifier destroyed in between.
    state_->queue().runOrPost([weak = std::weak_ptr(state_), notification] {
        if (auto state = weak.lock()) show(state, notification);
    });
}

void DbusNotifier::setClickHandler(platform::Notifier::ClickHandler handler) {
    // The handler is read when a click's work runs, so a replacement also applies to clicks
    // already posted.
    std::lock_guard lock(state_->mutex);
    state_->onClick = std::move(handler);
}

size_t DbusNotifier::liveNotifications() const {
    return state_->live.size();
}

}  // namespace zuroru::adapters
