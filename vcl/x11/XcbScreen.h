// The screen of an X server: read through one XCB shared-memory image, made once and
// reused for every read (the plain image request where the server refuses shared
// memory), and the pointer as the server knows it.
#pragma once

#include <memory>

#include "DisplayBackend.h"

// A backend on the X server of $DISPLAY (the one the toolkit talks to, where it talks to
// an X server: the caller knows), or nullptr where there is none, or where its pixels are
// neither 32-bit words of 24-bit colour nor 16-bit words of five, six and five bits, in
// the host's byte order.
std::unique_ptr<TDisplayDevice::Backend> MakeXcbBackend();
// The root may have changed its size (the toolkit heard of a monitor change): the reads
// keep within its size as the server gives it now.
void XcbRootChanged();
// The pointer on the X server's root window; false where there is no X server.
bool XcbPointer(TPoint& p);
