// The screen backend's own connection to the X server, shared by the screen's reads, the
// pointer and the change notices (vcl/x11 only). One connection for all three keeps their
// requests in one order at the server: a damage report's subtraction is done before the
// read that follows it.
#pragma once

#include <xcb/xcb.h>

#include "Classes.h"
#include "PixelBuffer.h"

struct XConnection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    TRect rootRect;
    // The root's pixels as the server sends them, in the host's byte order: 32 bits of
    // 24-bit colour, or 16 bits of TrueColor (depth 16, as VNC servers often run).
    int bitsPerPixel = 0;  // 32 or 16; 0: pixels this backend does not read
    int scanlinePad = 32;  // each row of an image is padded to a multiple of this many bits
    bool shm = false;
    // The extensions that tell of changes: DAMAGE 1.1 and XInput 2.2 (with 2.0 raw events
    // stop while another client holds a grab).
    bool damage = false;
    bool input22 = false;
    uint8_t damageEvent = 0;  // the first event code of DAMAGE
    uint8_t inputOpcode = 0;  // XInput's major opcode, which its generic events carry

    // The process's one connection, opened on first use; nullptr where there is no X
    // server whose pixels the backend reads.
    static XConnection* Get();
    // The bytes of a Z-pixmap image of the root of that size, and its pixels as BGRX32.
    size_t ImageBytes(int width, int height) const;
    void ToBgrx(const uint8_t* data, int width, int height, TPixelBuffer& out) const;
    // Asks the server for the root's size again (a monitor added or taken away, another
    // resolution): true when it changed.
    bool RefreshRoot();

private:
    bool Open();
};
