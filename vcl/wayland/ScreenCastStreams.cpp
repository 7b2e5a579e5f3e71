/*
 * Turns a desktop's screen cast, received over PipeWire, into frames and pointer positions in a
 * frame store. Start opens the connection and one stream per node; the callbacks in StreamEvents
 * then agree on a picture format, drain the buffers through ReadStreamBuffer and put what they
 * bring into the store. They also set atomic flags on each stream, which Health condenses into one
 * verdict for the user-interface thread. Work on PipeWire objects needs the loop's lock while its
 * thread runs; Stop ends that thread first and then takes everything down without the lock.
 */
#include "wayland/ScreenCastStreams.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The room a stream's cursor metadata needs: the metadata, a bitmap header, and the
// pointer's picture. GNOME's pointer bitmaps reach 384 x 384; with less room the stream
// silently carries no position at all.
constexpr int kCursorSide = 384;
// For side 384 the picture alone takes 384 * 384 * 4 = 589824 bytes, on top of the two headers.
constexpr int CursorMetaSize(int side) { return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4; }

// Formats with alpha share the layout of their x twin, as the fourth byte lies in the same place.
// On false, layout is left untouched.
bool LayoutOf(uint32_t format, TPixelLayout& layout)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA: layout = TPixelLayout::BGRx; return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA: layout = TPixelLayout::RGBx; return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB: layout = TPixelLayout::xRGB; return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR: layout = TPixelLayout::xBGR; return true;
    default: return false;
    }
}

// The volatile access makes the compiler load the value from shared memory here and keep the copy;
// with a plain read it could load again after a check and get a different value.
template <class T>
T ReadOnce(const T& shared)
{
    return *static_cast<const volatile T*>(&shared);
}

}  // namespace

// The pointer is read before the picture is examined, so each later return for a missing or
// corrupted picture still hands the pointer on. The picture returned points into the buffer and is
// valid only until that buffer is queued back.
TBufferContents ReadStreamBuffer(const spa_buffer* buffer, int width, int height)
{
    TBufferContents out;
    if (!buffer) return out;
    if (auto* cursor = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        if (ReadOnce(cursor->id) == SPA_ID_INVALID || ReadOnce(cursor->id) == 0) {
            out.pointer = TBufferContents::TPointer::Away;
        } else {
            out.pointer = TBufferContents::TPointer::At;
            out.x = ReadOnce(cursor->position.x);
            out.y = ReadOnce(cursor->position.y);
        }
    }
    if (auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header))))
        if (ReadOnce(header->flags) & SPA_META_HEADER_FLAG_CORRUPTED) return out;
    if (buffer->n_datas < 1 || !buffer->datas) return out;
    const spa_data& d = buffer->datas[0];
    if ((d.type != SPA_DATA_MemPtr && d.type != SPA_DATA_MemFd) || !d.data || !d.chunk) return out;
    const uint32_t offset = ReadOnce(d.chunk->offset), size = ReadOnce(d.chunk->size);
    const int32_t stride = ReadOnce(d.chunk->stride), flags = ReadOnce(d.chunk->flags);
    if (flags & SPA_CHUNK_FLAG_CORRUPTED) return out;
    TFrameSpan span;
    // The check works on the copies taken above, and the start and stride used come out of the
    // span it fills, not out of the chunk again.
    if (!FrameInBuffer(d.maxsize, offset, size, stride, width, height, span)) return out;
    out.picture = static_cast<const uint8_t*>(d.data) + span.start;
    out.stride = span.stride;
    return out;
}

// ---------------------------------------------------------------- the streams

struct TScreenCastStreams::Stream {
    TScreenCastStreams* owner = nullptr;
    int index = 0;
    uint32_t node = 0;
    // Null when the stream could not be created; state is then PW_STREAM_STATE_ERROR, and Stop has
    // nothing to destroy for it.
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // PipeWire's thread only.
    int width = 0, height = 0;
    TPixelLayout layout = TPixelLayout::BGRx;
    // False until ParamChanged accepts a format, so Process hands back any earlier buffer unread.
    bool readable = false;
    // Read by the user-interface thread.
    std::atomic<int> state{PW_STREAM_STATE_UNCONNECTED};
    std::atomic<bool> connected{false};   // it got past connecting once
    std::atomic<bool> streamed{false};    // it streamed once
    std::atomic<bool> badFormat{false};   // no readable format
    std::atomic<bool> formatSet{false};   // a format was agreed
};

// Each object rests on the one before it: the context on the loop, the core on the context. Stop
// therefore releases them in reverse.
struct TScreenCastStreams::Connection {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
};

// PipeWire's C callbacks. The data pointer is the Stream for the three stream events, but the
// TScreenCastStreams itself for CoreError, matching what Start registers.
struct StreamEvents {
    static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* s = static_cast<TScreenCastStreams::Stream*>(data);
        // An error before any format was agreed counts as a format problem, so Health answers
        // BadFormat rather than StreamEnded.
        if (state == PW_STREAM_STATE_ERROR && !s->formatSet) s->badFormat = true;
        if (state >= PW_STREAM_STATE_PAUSED) s->connected = true;
        if (state == PW_STREAM_STATE_STREAMING) s->streamed = true;
        s->state = state;
        // The notice comes last, so that the thread it wakes finds the flags and the state already
        // stored.
        s->owner->FListener.StreamsChanged();
    }

    static void ParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* s = static_cast<TScreenCastStreams::Stream*>(data);
        // Other parameters, and a null one that clears the format, leave the size and layout
        // agreed last in place.
        if (!param || id != SPA_PARAM_Format) return;
        spa_video_info_raw info{};
        uint32_t mediaType = 0, mediaSubtype = 0;
        TPixelLayout layout{};
        const bool parsed = spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 &&
                            mediaType == SPA_MEDIA_TYPE_video && mediaSubtype == SPA_MEDIA_SUBTYPE_raw &&
                            spa_format_video_raw_parse(param, &info) >= 0;
        // Only what was asked for is read; a producer that agreed on anything else gets
        // its buffers back unread.
        s->readable = parsed && LayoutOf(info.format, layout) && info.size.width >= 1 &&
                      info.size.width <= uint32_t(kMaxFrameSide) && info.size.height >= 1 &&
                      info.size.height <= uint32_t(kMaxFrameSide);
        // Set for an unreadable format too: the producer has answered, and badFormat carries the
        // verdict from here on.
        s->formatSet = true;
        if (!s->readable) {
            s->badFormat = true;
            s->owner->FListener.StreamsChanged();
            return;
        }
        // The range check above ran on the unsigned values; narrowed first, a width of 0xFFFFFFFF
        // would have become -1.
        s->width = int(info.size.width);
        s->height = int(info.size.height);
        s->layout = layout;

        // Buffers in memory we can map (shared memory; no GPU buffers), and room for the
        // header and for the pointer's metadata with its picture.
        uint8_t buffer[1024];
        // The pods are built inside this stack buffer and params points into it, so it must live
        // until the update call below.
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[3];
        // Each data type is one bit of the mask. The two named here are the ones ReadStreamBuffer
        // accepts, so the two places must change together.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
        // The range gives the preferred size, then the smallest and the largest: room for a
        // picture of side 384, 1 and 1024.
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(kCursorSide), CursorMetaSize(1), CursorMetaSize(1024))));
        pw_stream_update_params(s->stream, params, 3);
    }

    // Say three buffers wait: a picture, a pointer alone, a picture. The first is held, the second
    // goes straight back, and the third takes the first one's place, which is queued back
    // uncopied. Every dequeued buffer must be queued again, or the producer runs out of them.
    static void Process(void* data)
    {
        auto* s = static_cast<TScreenCastStreams::Stream*>(data);
        TFrameStore& store = s->owner->FStore;
        bool news = false;
        pw_buffer* newest = nullptr;
        TBufferContents picture;
        // Every buffer that waits is looked at for the pointer; only the newest picture is
        // copied.
        while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
            const TBufferContents c =
                s->readable ? ReadStreamBuffer(b->buffer, s->width, s->height) : TBufferContents{};
            // The store's call stands left of the || on purpose: with news first, a true value
            // would skip the call and lose the position.
            if (c.pointer == TBufferContents::TPointer::At)
                news = store.PutPointer(s->index, c.x, c.y) || news;
            else if (c.pointer == TBufferContents::TPointer::Away)
                news = store.PutPointerAway(s->index) || news;
            if (c.picture) {
                if (newest) pw_stream_queue_buffer(s->stream, newest);
                newest = b;
                picture = c;
            } else {
                pw_stream_queue_buffer(s->stream, b);
            }
        }
        if (newest) {
            // The buffer is queued back only after this call, since picture.picture points into
            // its memory.
            news = store.PutFrame(s->index, picture.picture, s->width, s->height, picture.stride, s->layout) || news;
            pw_stream_queue_buffer(s->stream, newest);
        }
        // One notice for the whole batch, and none when the store reports that nothing changed.
        if (news) s->owner->FListener.StreamArrived();
    }

    static void CoreError(void* data, uint32_t id, int, int res, const char*)
    {
        // The connection itself has gone (PipeWire ended, or the desktop closed the
        // remote); errors of single objects come to their own listeners.
        auto* owner = static_cast<TScreenCastStreams*>(data);
        if (id == PW_ID_CORE && res == -EPIPE) {
            owner->FConnectionLost = true;
            owner->FListener.StreamsChanged();
        }
    }
};

namespace {

// PipeWire keeps a pointer to this table, so it has static lifetime. Events not set here stay null
// and are skipped.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = StreamEvents::StateChanged;
    e.param_changed = StreamEvents::ParamChanged;
    e.process = StreamEvents::Process;
    return e;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = StreamEvents::CoreError;
    return e;
}();

}  // namespace

// Store and listener are kept by reference and must outlive this object. Nothing connects before
// Start.
TScreenCastStreams::TScreenCastStreams(TFrameStore& store, Listener& listener) : FStore(store), FListener(listener)
{
    pw_init(nullptr, nullptr);
}

TScreenCastStreams::~TScreenCastStreams() { Stop(); }

// True means that the connection stands, not that each stream does: a stream that fails stays in
// the list in the error state and shows up in Health. The fd is used up in either case, closed by
// hand on the early failure and otherwise by pw_context_connect_fd, even when that fails.
bool TScreenCastStreams::Start(int fd, const std::vector<uint32_t>& nodes)
{
    Stop();
    FConnectionLost = false;
    FStartedAt = std::chrono::steady_clock::now();
    // Kept local until the thread runs, so that after a failure FConnection is null and Stop and
    // Health meet no half-built connection.
    auto c = std::make_unique<Connection>();
    c->loop = pw_thread_loop_new("quendrix-screen", nullptr);
    c->context = c->loop ? pw_context_new(pw_thread_loop_get_loop(c->loop), nullptr, 0) : nullptr;
    if (!c->loop || !c->context || pw_thread_loop_start(c->loop) < 0) {
        ::close(fd);
        if (c->context) pw_context_destroy(c->context);
        if (c->loop) pw_thread_loop_destroy(c->loop);
        return false;
    }
    FConnection = std::move(c);
    // The loop's thread is already running; the lock holds back its callbacks until all the
    // streams are set up.
    pw_thread_loop_lock(FConnection->loop);
    FConnection->core = pw_context_connect_fd(FConnection->context, fd, nullptr, 0);
    if (FConnection->core) pw_core_add_listener(FConnection->core, &FConnection->coreListener, &kCoreEvents, this);
    for (size_t i = 0; i < nodes.size() && FConnection->core; ++i) {
        auto s = std::make_unique<Stream>();
        s->owner = this;
        // Failed streams are pushed as well, so the position in FStreams, the index and the
        // position in nodes stay the same.
        s->index = int(i);
        s->node = nodes[i];
        s->stream = pw_stream_new(FConnection->core, "quendrix",
                                  pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                    PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!s->stream) {
            s->state = PW_STREAM_STATE_ERROR;
            FStreams.push_back(std::move(s));
            continue;
        }
        // The raw pointer stays valid when the unique_ptr is moved into FStreams, as the Stream
        // itself does not move.
        pw_stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1),
                      maxSize = SPA_RECTANGLE(kMaxFrameSide, kMaxFrameSide);
        // A rate of 0/1 stands for a variable one, so producers that send frames only on change
        // can agree too.
        spa_fraction rate = SPA_FRACTION(60, 1), minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
        const spa_pod* params[1];
        // The 9 counts the default and the eight alternatives, BGRx being both. Each format listed
        // needs its case in LayoutOf.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_ABGR),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
        // MAP_BUFFERS makes PipeWire map the memory, without which ReadStreamBuffer finds no data
        // pointer. As no real-time processing is asked for, Process runs on the loop's thread and
        // shares the size and layout with ParamChanged without a lock.
        if (pw_stream_connect(s->stream, PW_DIRECTION_INPUT, s->node,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1) < 0)
            s->state = PW_STREAM_STATE_ERROR;
        FStreams.push_back(std::move(s));
    }
    const bool ok = FConnection->core != nullptr;
    pw_thread_loop_unlock(FConnection->loop);
    // Only after the unlock: Stop waits for the loop's thread, which could not finish while the
    // lock is held here.
    if (!ok) Stop();
    return ok;
}

// Does nothing without a connection, so repeated calls are harmless. It must not be called from a
// Listener callback on PipeWire's thread, which would then wait for itself.
void TScreenCastStreams::Stop()
{
    if (!FConnection) return;
    pw_thread_loop_stop(FConnection->loop);
    // The streams are destroyed before the list is cleared, because each Stream holds the listener
    // hook that its pw_stream is linked to.
    for (auto& s : FStreams)
        if (s->stream) pw_stream_destroy(s->stream);
    FStreams.clear();
    if (FConnection->core) pw_core_disconnect(FConnection->core);
    pw_context_destroy(FConnection->context);
    pw_thread_loop_destroy(FConnection->loop);
    FConnection.reset();
}

// The gravest finding wins, whatever the order of the streams, except that BadFormat returns at
// once. Before Start and after Stop the answer is ConnectionLost. FStreams and FStartedAt are
// plain members, so call this from the thread that calls Start and Stop.
TScreenCastStreams::THealth TScreenCastStreams::Health() const
{
    if (!FConnection || FConnectionLost) return THealth::ConnectionLost;
    bool all = !FStreams.empty(), interrupted = false, lost = false, unformatted = false;
    for (const auto& s : FStreams) {
        if (s->badFormat) return THealth::BadFormat;
        unformatted = unformatted || !s->formatSet;
        const int state = s->state;
        // UNCONNECTED is also the state a stream begins in; only with connected set does it mean
        // an end.
        if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && s->connected)) lost = true;
        if (state == PW_STREAM_STATE_PAUSED && s->streamed) interrupted = true;
        all = all && state == PW_STREAM_STATE_STREAMING;
    }
    if (lost) return THealth::StreamEnded;
    if (interrupted) return THealth::Interrupted;
    // With one stream running and another still without a format after 6 seconds, the answer is
    // NoFormat; at 4 seconds it is Starting. No notice is sent when the deadline passes, so Health
    // has to be asked again.
    if (unformatted && std::chrono::steady_clock::now() - FStartedAt > std::chrono::milliseconds(kFormatDeadlineMs))
        return THealth::NoFormat;
    return all ? THealth::Streaming : THealth::Starting;
}
