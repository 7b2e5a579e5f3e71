// The newest frame and pointer position of each stream of a screen cast, read on the Qt
// thread: PipeWire's loop is driven by a socket notifier, so no callback ever runs on a
// thread of its own.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSocketNotifier>
#include <QString>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PipeWireScreen
{
public:
    // A PipeWire node of the screen cast and the part of the desktop it shows.
    struct Source {
        uint32_t node = 0;
        QRect area;
    };

    using ErrorHandler = std::function<void(const QString&)>;

    // Reads the sources over the remote fd (a portal's OpenPipeWireRemote, taken over), or
    // over the default remote when fd is -1. onError hears of a stream that breaks and of a
    // core that cannot be made; it is given here because the latter happens right away. It
    // may throw while the screen is being made: what was made by then is freed first.
    PipeWireScreen(int fd, const QList<Source>& sources, const char* streamName, ErrorHandler onError)
        : OnError(std::move(onError)), FStreams(size_t(sources.size()))
    {
        FLoop = pw_loop_new(nullptr);
        pw_loop_enter(FLoop);
        FNotifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(FLoop), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { pw_loop_iterate(FLoop, 0); });
        FContext = pw_context_new(FLoop, nullptr, 0);
        try {
            FCore = fd >= 0 ? pw_context_connect_fd(FContext, fd, nullptr, 0)
                            : pw_context_connect(FContext, nullptr, 0);
            if (!FCore) {
                report(fd >= 0 ? "cannot connect to the PipeWire remote" : "cannot reach PipeWire");
                return;
            }
            for (qsizetype i = 0; i < sources.size(); ++i)
                connectStream(FStreams[size_t(i)], sources[i], streamName);
        } catch (...) {
            release();
            throw;
        }
    }

    PipeWireScreen(const PipeWireScreen&) = delete;
    PipeWireScreen& operator=(const PipeWireScreen&) = delete;

    ~PipeWireScreen() { release(); }

    // A desktop pixel as 0xRRGGBB, once the stream that shows it has delivered a frame.
    std::optional<uint32_t> colourAt(QPoint p) const
    {
        for (const Stream& s : FStreams) {
            if (!s.area.contains(p) || s.frame.empty())
                continue;
            const uint8_t* px = &s.frame[4 * ((p.y() - s.area.y()) * s.format.size.width + p.x() - s.area.x())];
            const bool bgr = s.format.format == SPA_VIDEO_FORMAT_BGRx || s.format.format == SPA_VIDEO_FORMAT_BGRA;
            return bgr ? rgb(px[2], px[1], px[0]) : rgb(px[0], px[1], px[2]);
        }
        return std::nullopt;
    }

    std::optional<QPoint> pointer() const
    {
        for (const Stream& s : FStreams)
            if (s.pointer)
                return s.pointer;
        return std::nullopt;
    }

    // After every batch of buffers of a stream: a new frame, a moved pointer, or both.
    std::function<void()> OnChange;
    ErrorHandler OnError;

private:
    struct Stream {
        PipeWireScreen* owner = nullptr;
        QRect area;
        pw_stream* stream = nullptr;
        spa_hook listener{};
        spa_video_info_raw format{};
        std::vector<uint8_t> frame;
        std::optional<QPoint> pointer;
    };

    static constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
    {
        return r << 16 | g << 8 | b;
    }

    void report(const QString& what)
    {
        if (OnError)
            OnError(what);
    }

    // Streams before their core, the core before its context, the context before its loop;
    // the notifier goes first, while the loop's fd is still open.
    void release()
    {
        FNotifier.reset();
        for (Stream& s : FStreams)
            if (s.stream)
                pw_stream_destroy(std::exchange(s.stream, nullptr));
        if (FCore)
            pw_core_disconnect(std::exchange(FCore, nullptr));
        if (FContext)
            pw_context_destroy(std::exchange(FContext, nullptr));
        if (FLoop) {
            pw_loop_leave(FLoop);
            pw_loop_destroy(std::exchange(FLoop, nullptr));
        }
    }

    void connectStream(Stream& s, const Source& source, const char* name)
    {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onStateChanged;
            e.param_changed = onParamChanged;
            e.process = onProcess;
            return e;
        }();
        s.owner = this;
        s.area = source.area;
        s.stream = pw_stream_new(FCore, name,
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        pw_stream_add_listener(s.stream, &s.listener, &events, &s);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size = SPA_RECTANGLE(uint32_t(s.area.width()), uint32_t(s.area.height()));
        spa_rectangle least = SPA_RECTANGLE(1, 1), most = SPA_RECTANGLE(16384, 16384);
        spa_fraction rate = SPA_FRACTION(0, 1), fastest = SPA_FRACTION(1000, 1);
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most), SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&rate, &rate, &fastest)));
        if (pw_stream_connect(s.stream, PW_DIRECTION_INPUT, source.node,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1) < 0)
            report("cannot connect to stream " + QString::number(source.node));
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        const Stream& s = *static_cast<Stream*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            s.owner->report(QString("stream: ") + error);
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        Stream& s = *static_cast<Stream*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_format_video_raw_parse(param, &s.format);
        // Mutter sends no pointer at all unless the metadata has room for its largest cursor.
        const int cursorMeta = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 384 * 384 * 4;
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                                   SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
                                                                   SPA_PARAM_META_size, SPA_POD_Int(cursorMeta))),
        };
        pw_stream_update_params(s.stream, params, 2);
    }

    // Every buffer counts: one may carry a frame and the next only the pointer.
    static void onProcess(void* data)
    {
        Stream& s = *static_cast<Stream*>(data);
        while (pw_buffer* b = pw_stream_dequeue_buffer(s.stream)) {
            const spa_buffer* buf = b->buffer;
            if (auto* c = static_cast<spa_meta_cursor*>(
                    spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor))))
                s.pointer = spa_meta_cursor_is_valid(c)
                                ? std::optional(s.area.topLeft() + QPoint(c->position.x, c->position.y))
                                : std::nullopt;
            const spa_data& d = buf->datas[0];
            if (d.data && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
                const uint32_t row = s.format.size.width * 4;
                const uint32_t stride = d.chunk->stride > 0 ? uint32_t(d.chunk->stride) : row;
                s.frame.resize(size_t(row) * s.format.size.height);
                for (uint32_t y = 0; y < s.format.size.height; ++y)
                    std::memcpy(&s.frame[y * row], static_cast<uint8_t*>(d.data) + d.chunk->offset + y * stride, row);
            }
            pw_stream_queue_buffer(s.stream, b);
        }
        if (s.owner->OnChange)
            s.owner->OnChange();
    }

    pw_loop* FLoop = nullptr;
    pw_context* FContext = nullptr;
    pw_core* FCore = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<Stream> FStreams;
};
