// The PipeWire side of a desktop's screen cast: one connection (the portal's remote),
// one stream per monitor, and their frames and pointer positions into a frame store.
// The streams run on a PipeWire thread of their own; what the user-interface thread
// needs to know of them (whether they stream, or why not) it reads from atomics.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameStore.h"

struct spa_buffer;

// What one buffer of a stream brings. The buffer's chunk and metadata live in memory that
// the producer shares and may change at any moment: each field is read once, and only
// the copies are checked and used.
struct TBufferContents {
    enum class TPointer { None, At, Away };
    TPointer pointer = TPointer::None;  // the cursor metadata: none, a position, or not here
    int x = 0, y = 0;                   // the position, in the stream's pixels
    const uint8_t* picture = nullptr;   // the frame's first row, where the buffer has one
    int stride = 0;
};
// Reads a buffer of a stream whose frames are width x height four-byte pixels.
TBufferContents ReadStreamBuffer(const spa_buffer* buffer, int width, int height);

class TScreenCastStreams {
public:
    // How the streams fare, as the user-interface thread sees them.
    enum class THealth {
        Starting,    // not all of them have started to stream yet
        Streaming,   // all of them stream
        Interrupted, // one stood still after it had streamed (its link is gone for now)
        StreamEnded, // a stream has ended (its producer stopped it, or failed)
        ConnectionLost, // the connection to PipeWire has gone
        BadFormat,   // a stream offers no picture format that can be read
        NoFormat,    // a stream has agreed on no format long after it was connected:
                     // its producer offers none that can be read (PipeWire tells the
                     // consumer nothing then), or nothing links it to the producer
    };
    // How long a stream may take to agree on a format.
    static constexpr int kFormatDeadlineMs = 5000;

    // Called on PipeWire's thread: when an arrival changes what a repaint would show, and
    // when a stream's state or the connection changed. Both only wake the other thread.
    struct Listener {
        virtual ~Listener() = default;
        virtual void StreamArrived() = 0;
        virtual void StreamsChanged() = 0;
    };

    TScreenCastStreams(TFrameStore& store, Listener& listener);
    ~TScreenCastStreams();
    TScreenCastStreams(const TScreenCastStreams&) = delete;
    TScreenCastStreams& operator=(const TScreenCastStreams&) = delete;

    // Connects to the remote fd (which it takes over) and to the nodes, monitor i's frames
    // going to the store's monitor i. False when nothing could be set up.
    bool Start(int fd, const std::vector<uint32_t>& nodes);
    // Ends every stream and the connection; waits for PipeWire's thread.
    void Stop();
    THealth Health() const;

    struct Stream;

private:
    TFrameStore& FStore;
    Listener& FListener;
    std::vector<std::unique_ptr<Stream>> FStreams;
    struct Connection;
    std::unique_ptr<Connection> FConnection;
    std::atomic<bool> FConnectionLost{false};
    std::chrono::steady_clock::time_point FStartedAt;

    friend struct StreamEvents;
};
