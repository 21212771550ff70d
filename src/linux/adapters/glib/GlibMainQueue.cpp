#include "linux/adapters/glib/GlibMainQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include <glib.h>

namespace zuroru::adapters {

// Shared with the sources, which may outlive the queue object by a dispatch.
struct GlibMainQueue::State {
    std::thread::id owner = std::this_thread::get_id();
    GMainContext* context = g_main_context_default();
    std::mutex mutex;
    std::deque<Work> ready;  // FIFO drained by one idle source, so order is kept
    GSource* drainSource = nullptr;
    std::set<GSource*> timers;
    bool closed = false;
};

namespace {

using State = GlibMainQueue::State;

struct SourceData {
    std::shared_ptr<State> state;
    GSource* source = nullptr;
    base::MainQueue::Work work;  // timers only
};

gboolean drain(gpointer data) {
    auto* d = static_cast<SourceData*>(data);
    std::deque<base::MainQueue::Work> batch;
    {
        std::lock_guard lock(d->state->mutex);
        batch.swap(d->state->ready);
        // Work posted while this batch runs gets a fresh source, after other pending sources.
        if (d->state->drainSource == d->source) d->state->drainSource = nullptr;
    }
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
}

gboolean fire(gpointer data) {
    auto* d = static_cast<SourceData*>(data);
    {
        std::lock_guard lock(d->state->mutex);
        if (d->state->timers.erase(d->source) == 0) return G_SOURCE_REMOVE;
        g_source_unref(d->source);  // the set's reference
    }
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
    g_source_attach(source, state->context);
}

}  // namespace

GlibMainQueue::GlibMainQueue() : state_(std::make_shared<State>()) {
    g_main_context_ref(state_->context);
}

GlibMainQueue::~GlibMainQueue() {
    close();
    g_main_context_unref(state_->context);
}

void GlibMainQueue::dropPending() {
    std::deque<Work> dropped;
    std::set<GSource*> timers;
    GSource* drainSource = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->ready);
        timers.swap(state_->timers);
        drainSource = state_->drainSource;
        state_->drainSource = nullptr;
        if (drainSource) g_source_ref(drainSource);
    }
    // Destroying a source is safe from any thread; its work goes with it, unrun.
    for (GSource* s : timers) {
        g_source_destroy(s);
        g_source_unref(s);
    }
    if (drainSource) {
        g_source_destroy(drainSource);
        g_source_unref(drainSource);
    }
}

void GlibMainQueue::post(Work work) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->ready.push_back(std::move(work));
    if (state_->drainSource) return;
    GSource* source = g_idle_source_new();
    state_->drainSource = source;
    attach(state_, source, drain, nullptr);
    g_source_unref(source);  // the context holds it until it is dispatched or destroyed
}

void GlibMainQueue::postDelayed(std::chrono::milliseconds delay, Work work) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    auto ms =
        delay.count() < 0 ? 0 : static_cast<guint>(std::min<int64_t>(delay.count(), G_MAXUINT));
    GSource* source = g_timeout_source_new(ms);
    state_->timers.insert(source);  // keeps the creation reference until it fires
    attach(state_, source, fire, std::move(work));
}

bool GlibMainQueue::isMainThread() const {
    return std::this_thread::get_id() == state_->owner;
}

}  // namespace zuroru::adapters
