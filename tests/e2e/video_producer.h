// A PipeWire video source of the tests' portal, handed out in place of mutter's screen cast
// when a test wants a stream that no desktop would send on purpose but a broken or unusual
// one may: frames in a format the program does not read, or buffers whose chunks describe
// memory that is not there. It shows the coordinate picture of the tests and carries the
// pointer as cursor metadata, where the portal's pointer is.
//
// It runs on the Qt thread, like PipeWireScreen: its own PipeWire loop is driven by a socket
// notifier, and a timer paces the frames (the stream drives its graph, as mutter's do).
#pragma once

#include <QPoint>
#include <QSize>
#include <QSocketNotifier>
#include <QTimer>

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VideoProducer
{
public:
    enum class Mode {
        Rgb,      // only 24-bit RGB, three bytes a pixel
        Uyvy,     // only packed 4:2:2 YUV
        Hostile,  // BGRx, the first frames with chunks that lie about the buffer, then good ones
    };

    // pointer: where the pointer is on the picture, asked for at every frame.
    VideoProducer(Mode mode, QSize size, std::function<std::optional<QPoint>()> pointer);
    ~VideoProducer();
    VideoProducer(const VideoProducer&) = delete;
    VideoProducer& operator=(const VideoProducer&) = delete;

    // The node's id once PipeWire has made it, else 0; ready hears of it once.
    uint32_t node() const { return FNode; }
    std::function<void()> OnReady;
    // Each hostile frame that went out, with what was wrong with it ("good" for the rest).
    std::function<void(const char*)> OnFrame;

private:
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParamChanged(void* data, uint32_t id, const spa_pod* param);
    static void onAddBuffer(void* data, pw_buffer* buffer);
    static void onProcess(void* data);
    void fill(uint8_t* data, uint32_t size) const;
    uint32_t rowBytes() const;

    Mode FMode;
    QSize FSize;
    std::function<std::optional<QPoint>()> FPointer;
    pw_loop* FLoop = nullptr;
    pw_context* FContext = nullptr;
    pw_core* FCore = nullptr;
    pw_stream* FStream = nullptr;
    spa_hook FListener{};
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FTimer;
    uint32_t FNode = 0;
    int FFrame = 0;  // frames since the consumer came
    uint32_t FSeq = 0;
};
