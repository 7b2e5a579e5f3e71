/*
 * Offers a still picture as a PipeWire video source and, in one mode, sends it first with chunk
 * descriptions that don't fit the buffer. PipeWire's loop is run from Qt's event loop through a
 * socket notifier, so the stream callbacks and the frame timer share one thread. Negotiation leads
 * from the connect to onParamChanged, which asks for buffers, and onAddBuffer paints each one.
 * While the stream is streaming, the timer triggers onProcess, which rewrites only the chunk and
 * metadata of a buffer and queues it. Format, row length and painted bytes all follow from the
 * mode and must agree.
 */
#include "video_producer.h"

#include <QObject>

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

// What a hostile frame's chunk says; each is sent for a few frames before the next.
struct BadChunk {
    // Handed to OnFrame as the frame's name. It must not be "good", the word onProcess uses to
    // tell ordinary frames apart.
    const char* what;
    // the chunk's offset, size and stride from the buffer's maxsize and one row's bytes
    uint32_t (*offset)(uint32_t maxsize, uint32_t row);
    uint32_t (*size)(uint32_t maxsize, uint32_t row, uint32_t height);
    // Signed, because a chunk's stride may be negative; one entry relies on that.
    int32_t (*stride)(uint32_t row);
};

// Entries go out in this order, as onProcess picks one by dividing the frame number by
// kFramesEach. They change only the description, not the pixels. With a row of 2560 bytes and a
// height of 480, "double stride" announces a stride of 5120 and a size of 2457600 at offset 0.
const BadChunk kBadChunks[] = {
    {"offset at the end", [](uint32_t maxsize, uint32_t) { return maxsize; },
     [](uint32_t, uint32_t row, uint32_t height) { return row * height; }, [](uint32_t row) { return int32_t(row); }},
    {"double stride", [](uint32_t, uint32_t) { return 0u; },
     [](uint32_t, uint32_t row, uint32_t height) { return 2 * row * height; },
     [](uint32_t row) { return int32_t(2 * row); }},
    {"offset past the end", [](uint32_t maxsize, uint32_t row) { return maxsize + 16 * row; },
     [](uint32_t, uint32_t row, uint32_t height) { return row * height; }, [](uint32_t row) { return int32_t(row); }},
    {"size past the end", [](uint32_t, uint32_t) { return 0u; },
     [](uint32_t maxsize, uint32_t, uint32_t) { return 2 * maxsize; }, [](uint32_t row) { return int32_t(row); }},
    {"negative stride", [](uint32_t, uint32_t) { return 0u; },
     [](uint32_t, uint32_t row, uint32_t height) { return row * height; }, [](uint32_t row) { return -int32_t(row); }},
    {"zero stride", [](uint32_t, uint32_t) { return 0u; },
     [](uint32_t, uint32_t row, uint32_t height) { return row * height; }, [](uint32_t) { return 0; }},
};
constexpr int kFramesEach = 3;
constexpr int kCursorSide = 64;
// Room for the two headers and a square picture at 4 bytes a pixel: side 64 needs 16384 bytes
// besides the headers.
constexpr int cursorMetaSize(int side)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// Hostile falls through to BGRx, which matches the 4 bytes a pixel in rowBytes and the byte order
// in fill. A new mode has to be added in all three.
uint32_t formatOf(VideoProducer::Mode mode)
{
    switch (mode) {
    case VideoProducer::Mode::Rgb: return SPA_VIDEO_FORMAT_RGB;
    case VideoProducer::Mode::Uyvy: return SPA_VIDEO_FORMAT_UYVY;
    case VideoProducer::Mode::Hostile: break;
    }
    return SPA_VIDEO_FORMAT_BGRx;
}

// The coordinate picture's pixel (red x % 256, green y % 256, blue x / 256 + 16 * (y / 256)).
void coordinate(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // The position can be read back from the colour up to 4096 in each direction. For x 300, y 520
    // this gives red 44, green 8 and blue 1 + 16 * 2 = 33; then x is 33 % 16 * 256 + 44 and y is
    // 33 / 16 * 256 + 8.
    r = uint8_t(x % 256);
    g = uint8_t(y % 256);
    b = uint8_t((x / 256 + 16 * (y / 256)) % 256);
}

}  // namespace

VideoProducer::VideoProducer(Mode mode, QSize size, std::function<std::optional<QPoint>()> pointer)
    : FMode(mode), FSize(size), FPointer(std::move(pointer))
{
    // Static because the stream keeps a pointer to this table rather than a copy, so it has to
    // outlive the listener.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.param_changed = onParamChanged;
        e.add_buffer = onAddBuffer;
        e.process = onProcess;
        return e;
    }();
    FLoop = pw_loop_new(nullptr);
    pw_loop_enter(FLoop);
    FNotifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(FLoop), QSocketNotifier::Read);
    // The loop's descriptor becomes readable when PipeWire has work. The time-out of 0 handles
    // what is ready and returns, so Qt's event loop isn't held up.
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { pw_loop_iterate(FLoop, 0); });
    FContext = pw_context_new(FLoop, nullptr, 0);
    FCore = pw_context_connect(FContext, nullptr, 0);
    if (!FCore)
        throw std::runtime_error("the producer cannot reach PipeWire");
    // A source like mutter's: the consumer links to it by its node id.
    FStream = pw_stream_new(FCore, "quendrix-test-producer",
                            pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_add_listener(FStream, &FListener, &events, this);

    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle fixed = SPA_RECTANGLE(uint32_t(size.width()), uint32_t(size.height()));
    spa_fraction rate = SPA_FRACTION(10, 1);
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(formatOf(mode)), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&fixed), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
    // As the driver, the stream starts each cycle itself, which is what makes the timer's trigger
    // work. MAP_BUFFERS maps the shared memory, so that onAddBuffer finds an address to paint to.
    if (pw_stream_connect(FStream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1) < 0)
        throw std::runtime_error("the producer's stream does not connect");

    // A tenth of a second a frame: enough for the pointer to follow, little for the reader to copy.
    FTimer.setInterval(100);
    // Only the connection is made here; onStateChanged starts the timer. Each trigger leads to a
    // call of onProcess.
    QObject::connect(&FTimer, &QTimer::timeout, [this] { pw_stream_trigger_process(FStream); });
}

VideoProducer::~VideoProducer()
{
    // The timer and notifier go first, so neither can enter the loop during the teardown. Then
    // each PipeWire object goes before the one it was made from: stream, core, context, loop.
    FTimer.stop();
    FNotifier.reset();
    if (FStream)
        pw_stream_destroy(FStream);
    if (FCore)
        pw_core_disconnect(FCore);
    if (FContext)
        pw_context_destroy(FContext);
    pw_loop_leave(FLoop);
    pw_loop_destroy(FLoop);
}

uint32_t VideoProducer::rowBytes() const
{
    const uint32_t w = uint32_t(FSize.width());
    switch (FMode) {
    // RGB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3)
    // / 4 * 4 = 16.
    case Mode::Rgb: return (w * 3 + 3) / 4 * 4;
    case Mode::Uyvy: return w * 2;
    case Mode::Hostile: break;
    }
    return w * 4;
}

void VideoProducer::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto& self = *static_cast<VideoProducer*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        std::fprintf(stderr, "producer: %s\n", error ? error : "error");
    // The node id is taken at the first pause only, so later pauses don't announce the producer
    // again. OnReady has to be set by then. The zero timer runs it from Qt's event loop, after
    // this callback has returned.
    if (state == PW_STREAM_STATE_PAUSED && self.FNode == 0) {
        self.FNode = pw_stream_get_node_id(self.FStream);
        if (self.OnReady)
            QTimer::singleShot(0, [&self] { self.OnReady(); });
    }
    // Each consumer that comes gets the hostile frames first.
    if (state == PW_STREAM_STATE_STREAMING) {
        self.FFrame = 0;
        self.FTimer.start();
    } else {
        self.FTimer.stop();
    }
}

void VideoProducer::onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto& self = *static_cast<VideoProducer*>(data);
    // A null param means that the format was cleared, which leaves nothing to size buffers for.
    if (id != SPA_PARAM_Format || !param)
        return;
    const int row = int(self.rowBytes());
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Shared memory only, as a screen cast in memory gives it; never a GPU buffer.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(row * self.FSize.height()), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(row),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header))))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(kCursorSide), cursorMetaSize(1), cursorMetaSize(1024)))),
    };
    // The count must match the params array. This answer to the format settles the buffers, whose
    // size is exactly one picture of row * height bytes.
    pw_stream_update_params(self.FStream, params, 3);
}

// The picture goes into each buffer once, when it comes: the frames only say where it is.
void VideoProducer::onAddBuffer(void* data, pw_buffer* buffer)
{
    auto& self = *static_cast<VideoProducer*>(data);
    spa_data& d = buffer->buffer->datas[0];
    if (d.data)
        self.fill(static_cast<uint8_t*>(d.data), d.maxsize);
}

void VideoProducer::fill(uint8_t* data, uint32_t size) const
{
    const uint32_t row = rowBytes();
    // Whole rows only, so a buffer smaller than the picture gets its top part.
    const int height = std::min(FSize.height(), int(size / row));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = data + size_t(y) * row;
        for (int x = 0; x < FSize.width(); ++x) {
            uint8_t r, g, b;
            coordinate(x, y, r, g, b);
            switch (FMode) {
            case Mode::Rgb:
                p[3 * x] = r, p[3 * x + 1] = g, p[3 * x + 2] = b;
                break;
            case Mode::Uyvy: {
                // Full range BT.601, a pair of pixels sharing the chroma of the first.
                const int Y = (77 * r + 150 * g + 29 * b) >> 8;
                // The first pixel of a pair writes U at byte 0 and V at byte 2, and each pixel
                // puts its luma in the odd byte after it: U, Y, V, Y. The chroma weights add up to
                // 0, so any grey gives 128.
                if (x % 2 == 0) {
                    p[2 * x] = uint8_t(std::clamp(128 + ((-43 * r - 85 * g + 128 * b) >> 8), 0, 255));
                    p[2 * x + 2] = uint8_t(std::clamp(128 + ((128 * r - 107 * g - 21 * b) >> 8), 0, 255));
                }
                p[2 * x + 1] = uint8_t(Y);
                break;
            }
            case Mode::Hostile:
                p[4 * x] = b, p[4 * x + 1] = g, p[4 * x + 2] = r, p[4 * x + 3] = 0xff;
                break;
            }
        }
    }
}

void VideoProducer::onProcess(void* data)
{
    auto& self = *static_cast<VideoProducer*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self.FStream);
    // Returning here leaves FFrame alone, so a shortage of buffers doesn't use up a bad chunk's
    // turn.
    if (!b)
        return;  // the consumer holds them all
    spa_buffer* buf = b->buffer;
    spa_data& d = buf->datas[0];
    const uint32_t row = self.rowBytes(), height = uint32_t(self.FSize.height());
    // Buffers come round again, so the correct values are written back each time before a bad
    // entry may replace them.
    d.chunk->offset = 0;
    d.chunk->size = row * height;
    d.chunk->stride = int32_t(row);
    d.chunk->flags = 0;
    const char* what = "good";
    // Frame 7 gives 7 / 3 = 2, the entry "offset past the end". From frame 18 on, the index is
    // past the six entries and the chunk stays correct.
    const int bad = self.FFrame / kFramesEach;
    if (self.FMode == Mode::Hostile && bad < int(std::size(kBadChunks))) {
        const BadChunk& c = kBadChunks[bad];
        d.chunk->offset = c.offset(d.maxsize, row);
        d.chunk->size = c.size(d.maxsize, row, height);
        d.chunk->stride = c.stride(row);
        what = c.what;
    }
    // The lookup gives null when the buffer carries no such metadata, and the frame then goes out
    // without it.
    if (auto* h = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
        h->pts = -1;
        h->flags = 0;
        // Unlike FFrame, this number isn't set back when streaming starts again.
        h->seq = self.FSeq++;
        h->dts_offset = 0;
    }
    if (auto* c = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        // No callback and a callback without a position both end as id 0.
        const std::optional<QPoint> p = self.FPointer ? self.FPointer() : std::nullopt;
        c->id = p ? 1 : 0;  // id 0: no pointer on this stream
        c->flags = 0;
        c->position.x = p ? p->x() : 0;
        c->position.y = p ? p->y() : 0;
        c->hotspot.x = c->hotspot.y = 0;
        c->bitmap_offset = 0;  // the pointer's picture stays as it was: none
    }
    pw_stream_queue_buffer(self.FStream, b);
    // The test learns when the last hostile frame has gone and the good ones begin.
    if (self.OnFrame && (std::strcmp(what, "good") != 0 || self.FFrame == kFramesEach * int(std::size(kBadChunks))))
        self.OnFrame(what);
    // Counted after the report, so OnFrame's test sees the number of the frame just queued. In the
    // other modes that test passes only at frame 18, with "good".
    ++self.FFrame;
}
