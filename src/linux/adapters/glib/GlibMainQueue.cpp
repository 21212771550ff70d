#include "linux/adapters/glib/GlibMainQueue.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <glib.h>

#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

// Shared with the sources, which may outlive the queue object by a dispatch. The state owns
// each source it attached until it is dispatched or the queue closes; a source's data holds
// the state. Owned sources are destroyed outside the mutex, since a source's data may hold
// the last reference of the state.
struct GlibMainQueue::State {
    std::thread::id owner = std::this_thread::get_id();
    GMainContextRef context{g_main_context_ref(g_main_context_default())};
    std::mutex mutex;
    std::deque<Work> ready;       // FIFO drained by one idle source, so order is kept
    GAttachedSource drainSource;  // the idle source that runs `ready`, while one waits
    std::map<GSource*, GAttachedSource> timers;
    bool closed = false;
};

namespace {

using State = GlibMainQueue::State;

struct SourceData {
    std::shared_ptr<State> state;
    GSource* source = nullptr;   // which one it is; its owner is the state
    base::MainQueue::Work work;  // timers only
};

gboolean drain(gpointer data) {
    auto* d = static_cast<SourceData*>(data);
    std::deque<base::MainQueue::Work> batch;
    GAttachedSource done;  // this source, destroyed once the lock is let go
    {
        std::lock_guard lock(d->state->mutex);
        batch.swap(d->state->ready);
        // Work posted while this batch runs gets a fresh source, after other pending sources.
        if (d->state->drainSource.get() == d->source) done = std::move(d->state->drainSource);
    }
    done.reset();  // while it is being dispatched its data stays
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
}

gboolean fire(gpointer data) {
    auto* d = static_cast<SourceData*>(data);
    GAttachedSource done;
    {
        std::lock_guard lock(d->state->mutex);
        auto node = d->state->timers.extract(d->source);
        if (!node) return G_SOURCE_REMOVE;  // the queue closed
        done = std::move(node.mapped());
    }
    done.reset();
    auto work = std::move(d->work);
    work();
    return G_SOURCE_REMOVE;
}

void destroyData(gpointer data) {
    delete static_cast<SourceData*>(data);
}

// Attaches `source` with `callback`; call with the state's mutex held.
void attach(const std::shared_ptr<State>& state, GSource* source, GSourceFunc callback,
            base::MainQueue::Work work) {
    auto* data = new SourceData{state, source, std::move(work)};
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, callback, data, destroyData);
    g_source_attach(source, state->context.get());
}

}  // namespace

GlibMainQueue::GlibMainQueue() : state_(std::make_shared<State>()) {}

GlibMainQueue::~GlibMainQueue() {
    close();
}

void GlibMainQueue::dropPending() {
    std::deque<Work> dropped;
    std::map<GSource*, GAttachedSource> timers;
    GAttachedSource drainSource;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->ready);
        timers.swap(state_->timers);
        drainSource = std::move(state_->drainSource);
    }
    // The sources are destroyed here, their work with them, unrun.
}

void GlibMainQueue::post(Work work) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->ready.push_back(std::move(work));
    if (state_->drainSource) return;
    state_->drainSource.reset(g_idle_source_new());
    attach(state_, state_->drainSource.get(), drain, nullptr);
}

void GlibMainQueue::postDelayed(std::chrono::milliseconds delay, Work work) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    auto ms =
        delay.count() < 0 ? 0 : static_cast<guint>(std::min<int64_t>(delay.count(), G_MAXUINT));
    GSource* source = g_timeout_source_new(ms);
    state_->timers.emplace(source, GAttachedSource(source));
    attach(state_, source, fire, std::move(work));
}

bool GlibMainQueue::isMainThread() const {
    return std::this_thread::get_id() == state_->owner;
}

}  // namespace zuroru::adapters
