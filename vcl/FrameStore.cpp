/*
 * Converts incoming monitor frames to one pixel format, keeps the latest per monitor, and copies
 * rectangles of the combined desktop out on request. PutFrame and PutPointer bring data in, and
 * Read passes each monitor to ReadFrom, which copies or scales its share. FRead and
 * FArrivedSinceRead link the two directions: reads record which area was looked at, and the next
 * frame is compared with its predecessor on that area alone. The public methods take FLock
 * themselves. The private helpers expect it to be held where they touch shared state, and the
 * mutex is not recursive, so code under the lock must not call a public method.
 */
#include "FrameStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

TRect Union(const TRect& a, const TRect& b)
{
    // An empty rectangle must not take part: an empty one at the origin would stretch the bounds
    // of a lone monitor at 1920 back to 0.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// One row of the stream's pixels as Format_RGB32, which is B, G, R, x in memory on the
// little-endian machines this runs on.
void ConvertRow(const uint8_t* in, uint32_t* out, int width, TPixelLayout layout)
{
    // The top byte is set to 0xFF whatever the stream's unused byte holds. SamePixels compares all
    // four bytes, so noise there would otherwise count as a change.
    switch (layout) {
    case TPixelLayout::BGRx:
        for (int x = 0; x < width; ++x, in += 4) out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        break;
    case TPixelLayout::RGBx:
        for (int x = 0; x < width; ++x, in += 4) out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        break;
    case TPixelLayout::xRGB:
        for (int x = 0; x < width; ++x, in += 4) out[x] = 0xFF000000u | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
        break;
    case TPixelLayout::xBGR:
        for (int x = 0; x < width; ++x, in += 4) out[x] = 0xFF000000u | uint32_t(in[3]) << 16 | uint32_t(in[2]) << 8 | in[1];
        break;
    }
}

}  // namespace

TFrameStore::Monitor* TFrameStore::Find(int index)
{
    for (Monitor& m : FMonitors)
        if (m.index == index) return &m;
    return nullptr;
}

const TFrameStore::Monitor* TFrameStore::Find(int index) const
{
    for (const Monitor& m : FMonitors)
        if (m.index == index) return &m;
    return nullptr;
}

TFrameStore::Monitor& TFrameStore::Get(int index)
{
    // Adding a monitor may reallocate FMonitors, so pointers and references from earlier Find or
    // Get calls end here.
    if (Monitor* m = Find(index)) return *m;
    FMonitors.push_back({});
    FMonitors.back().index = index;
    return FMonitors.back();
}

TRect TFrameStore::Effective(const Monitor& m)
{
    if (m.placed) return m.placement;
    // Before its first frame an unplaced monitor has a null image, so this is an empty rectangle
    // and adds nothing to Bounds.
    return {0, 0, m.frame.width(), m.frame.height()};
}

void TFrameStore::PlaceMonitor(int index, const TRect& placement)
{
    std::lock_guard<std::mutex> hold(FLock);
    Monitor& m = Get(index);
    m.placement = placement;
    // From now on frames of another size no longer alter the monitor's rectangle; they are scaled
    // into it.
    m.placed = true;
}

void TFrameStore::RemoveMonitor(int index)
{
    std::lock_guard<std::mutex> hold(FLock);
    // Both buffers go with the entry, while the pointer and FRead stay as they are. An unknown
    // index changes nothing.
    FMonitors.erase(std::remove_if(FMonitors.begin(), FMonitors.end(), [index](const Monitor& m) { return m.index == index; }),
                    FMonitors.end());
}

bool TFrameStore::SamePixels(const QImage& a, const QImage& b, const QRect& area)
{
    if (a.size() != b.size()) return false;
    // QRect's bottom() is the last row inside, hence <=. The area must lie within the images, as
    // only their sizes are checked.
    for (int y = area.top(); y <= area.bottom(); ++y)
        if (std::memcmp(a.constScanLine(y) + area.left() * 4, b.constScanLine(y) + area.left() * 4, size_t(area.width()) * 4) != 0)
            return false;
    return true;
}

bool TFrameStore::PutFrame(int index, const uint8_t* data, int width, int height, int stride, TPixelLayout layout)
{
    // A stride above width * 4 is accepted as row padding; rejected input leaves the store
    // untouched.
    if (!data || width <= 0 || height <= 0 || stride < width * 4) return false;
    // The conversion, the costly part, runs outside the lock into the monitor's spare
    // buffer, which only this writer uses; the lock is held for the swap alone.
    QImage next;
    {
        std::lock_guard<std::mutex> hold(FLock);
        next = std::move(Get(index).spare);
    }
    // A null spare, as on the first frame, or one of an old size is replaced here; otherwise no
    // allocation is needed.
    if (next.width() != width || next.height() != height || next.format() != QImage::Format_RGB32)
        next = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        ConvertRow(data + size_t(y) * size_t(stride), reinterpret_cast<uint32_t*>(next.scanLine(y)), width, layout);

    std::lock_guard<std::mutex> hold(FLock);
    // Looked up again because the vector may have changed while the lock was released.
    Monitor& m = Get(index);
    bool news = true;
    // A first frame or one of a new size skips the comparison and counts as news.
    if (!m.frame.isNull() && m.frame.size() == next.size()) {
        // Only what the reads since the last arrival covered matters: the view shows
        // nothing else.
        const TRect onDesktop = IntersectRect(FRead, Effective(m));
        if (onDesktop.IsEmpty()) {
            news = false;
        } else {
            const TRect place = Effective(m);
            // Desktop to frame pixels, for a monitor whose stream is scaled.
            const auto toFrame = [&](int v, int origin, int placed, int framed) {
                return int(int64_t(v - origin) * framed / std::max(1, placed));
            };
            const int left = toFrame(onDesktop.Left, place.Left, place.Width(), width);
            const int top = toFrame(onDesktop.Top, place.Top, place.Height(), height);
            // The last covered pixel is mapped and then one added, matching the sampling in
            // ReadFrom. With a place 1000 wide at 100, a frame 2000 wide and a read ending at 600,
            // 599 maps to 998, so right is 999.
            const int right = std::min(width, toFrame(onDesktop.Right - 1, place.Left, place.Width(), width) + 1);
            const int bottom = std::min(height, toFrame(onDesktop.Bottom - 1, place.Top, place.Height(), height) + 1);
            news = right <= left || bottom <= top || !SamePixels(m.frame, next, QRect(left, top, right - left, bottom - top));
        }
    }
    // The old frame becomes the next spare, so it must be moved out before m.frame is overwritten.
    // Two buffers thus alternate while the size stays the same.
    m.spare = std::move(m.frame);
    m.frame = std::move(next);
    FArrivedSinceRead = true;
    return news;
}

bool TFrameStore::PutPointer(int index, int x, int y)
{
    std::lock_guard<std::mutex> hold(FLock);
    const Monitor* m = Find(index);
    // A position for an unknown monitor is dropped and the last pointer stays.
    if (!m) return false;
    const TRect place = Effective(*m);
    TPoint p{place.Left + x, place.Top + y};
    // Stream pixels are scaled to the placement: x 500 in a frame 2000 wide, placed 1000 wide at
    // 100, gives 100 + 250 = 350. Until a frame gives the stream's size, the offset is used
    // unscaled.
    if (m->placed && !m->frame.isNull() && m->frame.size() != QSize(place.Width(), place.Height())) {
        p.X = place.Left + int(int64_t(x) * place.Width() / std::max(1, m->frame.width()));
        p.Y = place.Top + int(int64_t(y) * place.Height() / std::max(1, m->frame.height()));
    }
    // The first position counts as a move, whatever FPointer holds.
    const bool moved = !FHasPointer || !(p == FPointer);
    FPointer = p;
    FHasPointer = true;
    FArrivedSinceRead = true;
    return moved;
}

bool TFrameStore::HasPointer() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FHasPointer;
}

TPoint TFrameStore::Pointer() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FPointer;
}

bool TFrameStore::HasFrames() const
{
    std::lock_guard<std::mutex> hold(FLock);
    for (const Monitor& m : FMonitors)
        if (!m.frame.isNull()) return true;
    return false;
}

TRect TFrameStore::Bounds() const
{
    std::lock_guard<std::mutex> hold(FLock);
    TRect u;
    // A placed monitor counts even before its first frame, so Bounds can be non-empty while
    // HasFrames is false.
    for (const Monitor& m : FMonitors) u = Union(u, Effective(m));
    return u;
}

void TFrameStore::ReadFrom(const Monitor& m, const TRect& r, QImage& out)
{
    const TRect place = Effective(m);
    // The top-left corner of r is pixel (0, 0) of out, so rows and columns are offset by r when
    // writing and by place when reading.
    const TRect part = IntersectRect(r, place);
    if (part.IsEmpty() || m.frame.isNull()) return;
    const int fw = m.frame.width(), fh = m.frame.height();
    if (fw == place.Width() && fh == place.Height()) {
        for (int y = part.Top; y < part.Bottom; ++y)
            std::memcpy(out.scanLine(y - r.Top) + (part.Left - r.Left) * 4,
                        m.frame.constScanLine(y - place.Top) + (part.Left - place.Left) * 4, size_t(part.Width()) * 4);
        return;
    }
    // A stream of another size than its place on the desktop (a scaled monitor): the
    // nearest pixel of the frame.
    for (int y = part.Top; y < part.Bottom; ++y) {
        // The product is taken in 64 bits before dividing. The division is defined because a
        // non-empty part implies a non-empty place.
        const int fy = std::min(fh - 1, int(int64_t(y - place.Top) * fh / place.Height()));
        const QRgb* in = reinterpret_cast<const QRgb*>(m.frame.constScanLine(fy));
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y - r.Top));
        for (int x = part.Left; x < part.Right; ++x)
            row[x - r.Left] = in[std::min(fw - 1, int(int64_t(x - place.Left) * fw / place.Width()))];
    }
}

void TFrameStore::Read(const TRect& r, QImage& out)
{
    // Black goes in first because ReadFrom writes only where a frame covers r.
    out.fill(Qt::black);
    std::lock_guard<std::mutex> hold(FLock);
    // The reads of one repaint (the view, a pick, a snapshot) together are what the
    // next arrival is compared on.
    FRead = FArrivedSinceRead ? r : Union(FRead, r);
    // Further reads now widen FRead until PutFrame or PutPointer sets the flag again. Reads of {0,
    // 0, 800, 600} and {900, 10, 901, 11} give {0, 0, 901, 600}, the gap included.
    FArrivedSinceRead = false;
    // Where placements overlap, the monitor later in FMonitors wins.
    for (const Monitor& m : FMonitors) ReadFrom(m, r, out);
}
