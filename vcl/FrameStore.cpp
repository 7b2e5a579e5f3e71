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

int Clamped(int64_t v, int64_t least, int64_t most) { return int(std::clamp(v, least, most)); }

}  // namespace

bool FrameInBuffer(uint64_t capacity, uint32_t offset, uint32_t size, int32_t stride, int width, int height,
                   TFrameSpan& span)
{
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
    const uint64_t row = uint64_t(width) * 4;
    const uint64_t step = stride == 0 ? row : stride > 0 ? uint64_t(stride) : 0;
    if (step < row) return false;  // rows that overlap, or run backwards
    // The last row needs only its pixels, not a whole stride.
    const uint64_t needed = step * uint64_t(height - 1) + row;
    if (size == 0 || offset > capacity || size > capacity - offset || needed > size) return false;
    span.start = size_t(offset);
    span.stride = int(step);
    return true;
}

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
    const int left = Clamped(placement.Left, -kDesktopExtent, kDesktopExtent);
    const int top = Clamped(placement.Top, -kDesktopExtent, kDesktopExtent);
    m.placement = {left, top, Clamped(placement.Right, left, kDesktopExtent), Clamped(placement.Bottom, top, kDesktopExtent)};
    m.placed = true;
}

void TFrameStore::AddMonitor(int index)
{
    std::lock_guard<std::mutex> hold(FLock);
    Get(index);
}

void TFrameStore::Clear()
{
    std::lock_guard<std::mutex> hold(FLock);
    FMonitors.clear();
    FPointer = {};
    FHasPointer = false;
    FRead = {};
    FArrivedSinceRead = true;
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
    Monitor* m = Find(index);
    if (!m) return false;
    x = Clamped(x, -kDesktopExtent, kDesktopExtent);
    y = Clamped(y, -kDesktopExtent, kDesktopExtent);
    const TRect place = Effective(*m);
    int64_t px = int64_t(place.Left) + x, py = int64_t(place.Top) + y;
    if (m->placed && !m->frame.isNull() && m->frame.size() != QSize(place.Width(), place.Height())) {
        px = place.Left + int64_t(x) * place.Width() / std::max(1, m->frame.width());
        py = place.Top + int64_t(y) * place.Height() / std::max(1, m->frame.height());
    }
    const TPoint p{Clamped(px, -kDesktopExtent, kDesktopExtent), Clamped(py, -kDesktopExtent, kDesktopExtent)};
    FReportIndex = index;
    FReport = {x, y};
    const bool wasAway = AllAway();
    const bool moved = !FHasPointer || !(p == FPointer) || wasAway;
    m->pointerAway = false;
    FPointer = p;
    FHasPointer = true;
    FArrivedSinceRead = true;
    return moved;
}

bool TFrameStore::PutPointerAway(int index)
{
    std::lock_guard<std::mutex> hold(FLock);
    Monitor* m = Find(index);
    if (!m || m->pointerAway) return false;
    const bool wasAway = AllAway();
    m->pointerAway = true;
    return !wasAway && AllAway();
}

bool TFrameStore::LastPointerReport(int& index, TPoint& onMonitor) const
{
    std::lock_guard<std::mutex> hold(FLock);
    if (FReportIndex < 0) return false;
    index = FReportIndex;
    onMonitor = FReport;
    return true;
}

void TFrameStore::SwapPlacements(int a, int b)
{
    std::lock_guard<std::mutex> hold(FLock);
    Monitor* ma = Find(a);
    Monitor* mb = Find(b);
    if (!ma || !mb || a == b) return;
    std::swap(ma->placement, mb->placement);
    std::swap(ma->placed, mb->placed);
    // The pointer was placed by the wrong guess; it is placed again with the next report.
    if (FReportIndex == a || FReportIndex == b) {
        const Monitor& m = FReportIndex == a ? *ma : *mb;
        const TRect place = Effective(m);
        FPointer = {Clamped(int64_t(place.Left) + FReport.X, -kDesktopExtent, kDesktopExtent),
                    Clamped(int64_t(place.Top) + FReport.Y, -kDesktopExtent, kDesktopExtent)};
    }
    FArrivedSinceRead = true;
}

std::vector<TRect> TFrameStore::Placements() const
{
    std::lock_guard<std::mutex> hold(FLock);
    std::vector<TRect> out;
    for (const Monitor& m : FMonitors) {
        if (m.index >= int(out.size())) out.resize(size_t(m.index) + 1);
        out[size_t(m.index)] = m.placed ? m.placement : TRect{};
    }
    return out;
}

bool TFrameStore::PointerAway() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return AllAway();
}

bool TFrameStore::AllAway() const
{
    if (FMonitors.empty()) return false;
    for (const Monitor& m : FMonitors)
        if (!m.pointerAway) return false;
    return true;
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
