#include "linux/adapters/LibnotifyNotifier.h"

#include <atomic>
#include <map>
#include <mutex>

#include <libnotify/notify.h>

#include "base/Log.h"

namespace zuroru::adapters {

struct LibnotifyNotifier::State {
    State(base::MainQueue& q, std::string name, std::string entry)
        : mainQueue(q), appName(std::move(name)), desktopEntry(std::move(entry)) {}
    base::MainQueue& queue() const { return mainQueue; }
    base::MainQueue& mainQueue;
    std::string appName;
    std::string desktopEntry;  // the desktop-file id without ".desktop", as the hint wants it
    mutable std::mutex mutex;
    platform::Notifier::ClickHandler onClick;
    // Main thread only: every shown notification still open, oldest first.
    std::map<uint64_t, NotifyNotification*> live;
    uint64_t next = 1;
    std::atomic<bool> failureLogged{false};
};

namespace {

using State = LibnotifyNotifier::State;
using UserInfo = std::map<std::string, std::string>;

struct ClickData {
    std::weak_ptr<State> state;
    UserInfo userInfo;
};

struct ClosedData {
    std::weak_ptr<State> state;
    uint64_t key;
};

void onClosed(NotifyNotification* n, gpointer data);

gboolean unrefLater(gpointer object) {
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

// Stops listening to `n` and lets it go (its action data is freed with it).
void release(NotifyNotification* n) {
    g_signal_handlers_disconnect_matched(n, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onClosed), nullptr);
    notify_notification_clear_actions(n);
    // Not inside a signal of its own: libnotify may still touch it after the emission.
    g_idle_add(unrefLater, n);
}

void onClick(NotifyNotification*, char*, gpointer data) {
    auto* click = static_cast<ClickData*>(data);
    auto state = click->state.lock();
    if (!state) return;
    state->queue().runOrPost([weak = click->state, info = click->userInfo] {
        auto state = weak.lock();
        if (!state) return;
        LibnotifyNotifier::ClickHandler handler;
        {
            std::lock_guard lock(state->mutex);
            handler = state->onClick;
        }
        if (handler) handler(info);
    });
}

void onClosed(NotifyNotification* n, gpointer data) {
    auto* closed = static_cast<ClosedData*>(data);
    auto state = closed->state.lock();
    if (!state) return;
    auto it = state->live.find(closed->key);
    if (it == state->live.end() || it->second != n) return;
    state->live.erase(it);
    release(n);
}

void freeClosedData(gpointer data, GClosure*) {
    delete static_cast<ClosedData*>(data);
}
void freeClickData(gpointer data) {
    delete static_cast<ClickData*>(data);
}

void ensureInit(const State& state) {
    if (!notify_is_initted()) notify_init(state.appName.c_str());
}

void show(const std::shared_ptr<State>& state, const platform::UserNotification& note) {
    ensureInit(*state);
    NotifyNotification* n = notify_notification_new(note.title.c_str(), note.body.c_str(), nullptr);
    if (note.sound)
        notify_notification_set_hint_string(n, "sound-name", "message-new-instant");
    else
        notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(TRUE));
    if (!state->desktopEntry.empty())
        notify_notification_set_hint_string(n, "desktop-entry", state->desktopEntry.c_str());
    if (note.threadID) {
        // No common grouping hint exists: tag the session and mark it as a chat message.
        notify_notification_set_category(n, "im.received");
        notify_notification_set_hint_string(n, "x-zuroru-thread", note.threadID->c_str());
    }
    notify_notification_add_action(n, "default", "Open", onClick,
                                   new ClickData{state, note.userInfo}, freeClickData);

    const uint64_t key = state->next++;
    g_signal_connect_data(n, "closed", G_CALLBACK(onClosed), new ClosedData{state, key},
                          freeClosedData, GConnectFlags(0));

    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        if (!state->failureLogged.exchange(true))
            base::log(base::LogLevel::Error, "notifications",
                      std::string("ZuroRU: cannot show notifications: ") +
                          (error ? error->message : "unknown error"));
        if (error) g_error_free(error);
        release(n);
        return;
    }
    state->live.emplace(key, n);
    while (state->live.size() > LibnotifyNotifier::maxLive) {
        auto oldest = state->live.begin();
        NotifyNotification* old = oldest->second;
        state->live.erase(oldest);
        release(old);
    }
}

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.resize(id.size() - suffix.size());
    return id;
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string appName, std::string desktopFileId,
                                     base::MainQueue& mainQueue)
    : state_(std::make_shared<State>(mainQueue, std::move(appName),
                                     withoutDesktopSuffix(std::move(desktopFileId)))) {
    ensureInit(*state_);
}

LibnotifyNotifier::~LibnotifyNotifier() {
    for (auto& [key, n] : state_->live) release(n);
    state_->live.clear();
}

void LibnotifyNotifier::requestPermission() {
    state_->queue().runOrPost([weak = std::weak_ptr(state_)] {
        if (auto state = weak.lock()) ensureInit(*state);
    });
}

void LibnotifyNotifier::deliver(const platform::UserNotification& notification) {
    state_->queue().runOrPost([weak = std::weak_ptr(state_), notification] {
        if (auto state = weak.lock()) show(state, notification);
    });
}

void LibnotifyNotifier::setClickHandler(platform::Notifier::ClickHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->onClick = std::move(handler);
}

size_t LibnotifyNotifier::liveNotifications() const {
    return state_->live.size();
}

}  // namespace zuroru::adapters
