/*
 * Receives window pictures from PipeWire and keeps the newest one per node. The constructor builds
 * loop, context, core, registry and streams in that order, then starts the thread; from there the
 * callbacks do the work. A format change records the pixel order and size, and each process call
 * picks the newest buffer, checks its layout, stores the picture and tells the frame listener.
 * Stream errors, a removed node and a lost remote meet in endStream(), which reports the end of
 * the last stream. stop() joins the thread before it tears the objects down in reverse order.
 */
#include "linux/adapters/pipewire/PipeWireCast.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace zuroru::adapters {

namespace {

// Each cast calls this, from whatever thread builds it; the flag lets one call through and makes
// the others wait until it is done.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

std::optional<PixelOrder> orderOf(uint32_t format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
            return PixelOrder::BGRx;
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelOrder::BGRA;
        case SPA_VIDEO_FORMAT_RGBx:
            return PixelOrder::RGBx;
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelOrder::RGBA;
        default:
            return std::nullopt;
    }
}

// What the stream offers to take: raw video in one of the four orders, any size the frame
// codec accepts, any rate (a window stream sends a frame when the window changes).
const spa_pod* formats(spa_pod_builder* b) {
    spa_rectangle size{1280, 720}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
    // In a choice the first value is the preferred one and the alternatives follow, which is why
    // BGRx stands twice and the count is 5 for four formats. The preferred rate of 0/1 means a
    // variable rate.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
}

}  // namespace

struct CastStream;

// Callbacks get raw pointers to this struct and to its streams. The list is filled in the
// constructor and not changed afterwards, and each stream has its own allocation, so those
// pointers hold until the cast is destroyed.
struct PipeWireCast::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    std::vector<std::unique_ptr<CastStream>> streams;
    std::string error;
    std::function<void()> ended;
    // Atomic because the PipeWire thread sets it while ended() may read it from another thread.
    std::atomic<bool> allEnded{false};
    // Lets the destructor call stop() again after an explicit stop without freeing anything twice.
    bool stopped = false;
    std::mutex listenerMutex;
    std::function<void(uint32_t)> frameListener;  // guarded by listenerMutex

    void endStream(CastStream& s);
    void endAll();
};

// One node's stream and what was agreed for it. The order and size are written and read by
// callbacks on the PipeWire thread, so they have no lock; other threads read only the frames,
// which have their own.
struct CastStream {
    PipeWireCast::Impl* owner = nullptr;
    uint32_t node = 0;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::optional<PixelOrder> order;  // set once a format is agreed
    int width = 0, height = 0;
    bool done = false;  // the PipeWire thread's, then the stopper's
    LatestFrame frames;
};

// One closing window can be noticed twice, as a state change and as a removed global, so a stream
// already done is ignored. With two streams, ending the first returns from the loop because the
// second is not done; ending the second gets through and reports.
void PipeWireCast::Impl::endStream(CastStream& s) {
    if (s.done) return;
    s.done = true;
    // The frames end before the report, so a callback that looks at them finds no picture left.
    s.frames.end();
    for (auto& other : streams)
        if (!other->done) return;
    if (!allEnded.exchange(true) && ended) ended();
}

void PipeWireCast::Impl::endAll() {
    for (auto& s : streams) endStream(*s);
}

namespace {

void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char*) {
    auto& s = *static_cast<CastStream*>(data);
    // Not reconnected: once it left the node (the window closed, the share stopped), it ends.
    if (state == PW_STREAM_STATE_ERROR ||
        (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED))
        s.owner->endStream(s);
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto& s = *static_cast<CastStream*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &info) < 0 || !orderOf(info.format)) {
        // Without an order take() drops every buffer, so pixels in a layout that was not
        // understood are not stored under the previous format.
        s.order.reset();
        return;
    }
    s.order = orderOf(info.format);
    s.width = int(info.size.width);
    s.height = int(info.size.height);
    // Buffers in memory this process can map (no DMA-BUF: no modifiers were offered), with
    // the header (to skip corrupted buffers) and the crop of the picture inside the buffer.
    uint8_t bytes[1024];
    // The three params are built one after another inside the same bytes and point into them, so
    // the array must outlive the update call below.
    spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    const spa_pod* params[3];
    // Asks for 4 buffers but accepts 2 to 16, each with a single block, because take() reads only
    // the first data entry. The data types are a bit mask, hence the shifts.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    pw_stream_update_params(s.stream, params, 3);
}

// Runs for one dequeued buffer and copies what it needs, so the caller can give the buffer back at
// once. Each early return leaves the previous frame in place and the listener uncalled.
void take(CastStream& s, const spa_buffer& buffer) {
    auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // The header is asked for but may be absent; then only the chunk's own flag tells of
    // corruption.
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return;
    if (buffer.n_datas < 1 || !s.order) return;
    const spa_data& d = buffer.datas[0];
    if (!d.data || !d.chunk || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
    BufferLayout layout{static_cast<const uint8_t*>(d.data),
                        d.maxsize,
                        d.chunk->offset,
                        d.chunk->stride,
                        d.chunk->size,
                        s.width,
                        s.height,
                        std::nullopt};
    auto* crop = static_cast<const spa_meta_region*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    // An invalid region means no crop was marked, and the whole negotiated size is used.
    if (crop && spa_meta_region_is_valid(crop))
        layout.crop = Rect{crop->region.position.x, crop->region.position.y,
                           int(crop->region.size.width), int(crop->region.size.height)};
    auto view = pixelView(layout);
    if (!view) return;
    // Stored before the listener is told, so a listener that reads the frames finds this picture
    // or a newer state.
    s.frames.put(*view, *s.order);
    // Held while the listener runs: setFrameListener() waits for a call in progress, which is how
    // a replaced listener is known not to run any more. Calling it from inside the listener would
    // lock the same mutex twice.
    std::lock_guard lock(s.owner->listenerMutex);
    if (s.owner->frameListener) s.owner->frameListener(s.node);
}

void onProcess(void* data) {
    auto& s = *static_cast<CastStream*>(data);
    // Only the newest buffer matters: older ones waiting in the queue go back unread.
    pw_buffer* newest = nullptr;
    // With A, B and C waiting, A goes back when B arrives and B when C does; the next dequeue
    // gives null and C is left as the newest.
    while (pw_buffer* next = pw_stream_dequeue_buffer(s.stream)) {
        if (newest) pw_stream_queue_buffer(s.stream, newest);
        newest = next;
    }
    if (!newest) return;
    if (newest->buffer) take(s, *newest->buffer);
    // Goes back even when take() rejected it, since the stream has few buffers and the producer
    // needs them to go on.
    pw_stream_queue_buffer(s.stream, newest);
}

// The listener keeps a pointer to this table, so it has to live as long as any stream. Zeroed
// fields are events that are not handled.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    return e;
}();

void onCoreError(void* data, uint32_t id, int, int res, const char*) {
    // The remote itself went away (the portal closed the session): every stream ends.
    if (id == PW_ID_CORE && res == -EPIPE) static_cast<PipeWireCast::Impl*>(data)->endAll();
}

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = onCoreError;
    return e;
}();

// Looks through the whole list instead of stopping at a match, so a node listed twice has both its
// streams ended.
void onGlobalRemoved(void* data, uint32_t id) {
    auto& impl = *static_cast<PipeWireCast::Impl*>(data);
    for (auto& s : impl.streams)
        if (s->node == id) impl.endStream(*s);
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global_remove = onGlobalRemoved;
    return e;
}();

}  // namespace

PipeWireCast::PipeWireCast(int fd, const std::vector<uint32_t>& nodes, std::function<void()> ended)
    : impl_(std::make_unique<Impl>()) {
    initOnce();
    Impl& m = *impl_;
    m.ended = std::move(ended);
    // Listed before anything can fail, so frames() gives a known node an ended LatestFrame, not
    // null, even when the remote was never reached.
    for (uint32_t node : nodes) {
        auto s = std::make_unique<CastStream>();
        s->owner = &m;
        s->node = node;
        m.streams.push_back(std::move(s));
    }
    // Marks everything ended without going through endStream(), so a failed setup does not call
    // `ended` from inside the constructor; the caller learns of it from error() and ended().
    auto fail = [&](std::string why) {
        m.error = std::move(why);
        for (auto& s : m.streams) {
            s->done = true;
            s->frames.end();
        }
        m.allEnded = true;
    };
    if (fd < 0) {
        fail("no PipeWire remote");
        return;
    }
    // Everything is set up before the thread starts, so nothing here needs its lock.
    m.loop = pw_thread_loop_new("zuroru-cast", nullptr);
    if (m.loop) m.context = pw_context_new(pw_thread_loop_get_loop(m.loop), nullptr, 0);
    // Covers a missing loop too, as the context is then still null. The descriptor has not been
    // handed over yet, so it is closed here; the connect call below closes it itself when it
    // fails.
    if (!m.context) {
        ::close(fd);
        fail("PipeWire could not be set up");
        return;
    }
    m.core = pw_context_connect_fd(m.context, fd, nullptr, 0);
    if (!m.core) {
        fail("the PipeWire remote could not be reached");
        return;
    }
    pw_core_add_listener(m.core, &m.coreListener, &kCoreEvents, &m);
    m.registry = pw_core_get_registry(m.core, PW_VERSION_REGISTRY, 0);
    if (m.registry) pw_registry_add_listener(m.registry, &m.registryListener, &kRegistryEvents, &m);
    for (auto& s : m.streams) {
        s->stream =
            pw_stream_new(m.core, "zuroru-window",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!s->stream) {
            s->done = true;
            s->frames.end();
            continue;
        }
        pw_stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
        uint8_t bytes[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
        const spa_pod* params[1] = {formats(&b)};
        // Mapping the buffers is what gives take() a data pointer. No realtime flag is passed, so
        // process runs on the loop's thread like the other callbacks and they never overlap.
        if (pw_stream_connect(
                s->stream, PW_DIRECTION_INPUT, s->node,
                pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                PW_STREAM_FLAG_DONT_RECONNECT),
                params, 1) < 0) {
            s->done = true;
            s->frames.end();
        }
    }
    if (pw_thread_loop_start(m.loop) < 0) fail("the PipeWire thread could not start");
}

// The context runs on the loop, so it is destroyed first; the streams and the core are gone by
// then.
PipeWireCast::~PipeWireCast() {
    stop();
    if (impl_->context) pw_context_destroy(impl_->context);
    if (impl_->loop) pw_thread_loop_destroy(impl_->loop);
}

void PipeWireCast::stop() {
    Impl& m = *impl_;
    // From a callback the thread could not be joined, and its objects would go under it.
    if (m.stopped || (m.loop && pw_thread_loop_in_thread(m.loop))) return;
    m.stopped = true;
    // The thread first: once it is joined no callback can run, and the objects it used can
    // go without its lock.
    if (m.loop) pw_thread_loop_stop(m.loop);
    // Each listener is removed before its object is destroyed, so the teardown cannot call back
    // into endStream(). For the same reason stop() itself does not run `ended`.
    for (auto& s : m.streams) {
        if (s->stream) {
            spa_hook_remove(&s->listener);
            pw_stream_destroy(s->stream);
            s->stream = nullptr;
        }
        s->done = true;
        s->frames.end();
    }
    // The registry is a proxy that belongs to the core, so it must go before the core is
    // disconnected.
    if (m.registry) {
        spa_hook_remove(&m.registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m.registry));
        m.registry = nullptr;
    }
    if (m.core) {
        spa_hook_remove(&m.coreListener);
        pw_core_disconnect(m.core);
        m.core = nullptr;
    }
    m.allEnded = true;
}

void PipeWireCast::setFrameListener(std::function<void(uint32_t node)> frame) {
    std::lock_guard lock(impl_->listenerMutex);
    impl_->frameListener = std::move(frame);
}

const std::string& PipeWireCast::error() const {
    return impl_->error;
}

// The pointer stays good for the life of the cast, also after stop(), because streams are not
// taken off the list.
const LatestFrame* PipeWireCast::frames(uint32_t node) const {
    for (auto& s : impl_->streams)
        if (s->node == node) return &s->frames;
    return nullptr;
}

bool PipeWireCast::ended() const {
    return impl_->allEnded;
}

}  // namespace zuroru::adapters
