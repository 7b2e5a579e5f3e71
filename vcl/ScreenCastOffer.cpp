/*
 * Turns the portal's D-Bus answer into plain records, gives each record a rectangle on the
 * desktop, and checks a guessed rectangle against an observed pointer position. The steps are
 * linked by index alone: a stream holds the same slot in the offers and in the places. A stream
 * without a usable size therefore stays in the list with an empty rectangle instead of being
 * dropped.
 */
#include "ScreenCastOffer.h"

#include <QDBusArgument>
#include <QVariantMap>

#include <algorithm>

#include "FrameStore.h"

namespace {

// Two ints, as the portal gives a stream's position and size; false for anything else.
bool ReadPair(const QVariant& v, int& a, int& b)
{
    // A property the portal left out arrives as an invalid QVariant and ends here, with a and b
    // untouched.
    if (!v.canConvert<QDBusArgument>()) return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(ii)")) return false;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}

int Clamp(int v, int least, int most) { return std::clamp(v, least, most); }

}  // namespace

std::vector<TStreamOffer> ReadStreamOffers(const QVariant& streams)
{
    std::vector<TStreamOffer> offers;
    if (!streams.canConvert<QDBusArgument>()) return offers;
    const QDBusArgument arg = streams.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(ua{sv})")) return offers;
    arg.beginArray();
    while (!arg.atEnd()) {
        TStreamOffer o;
        QVariantMap props;
        arg.beginStructure();
        arg >> o.node >> props;
        arg.endStructure();
        o.hasPosition = ReadPair(props.value(QStringLiteral("position")), o.x, o.y);
        // Bounds the sums x + width and y + height formed in PlaceStreams to twice the extent.
        o.x = Clamp(o.x, -kDesktopExtent, kDesktopExtent);
        o.y = Clamp(o.y, -kDesktopExtent, kDesktopExtent);
        o.hasSize = ReadPair(props.value(QStringLiteral("size")), o.width, o.height) && o.width > 0 && o.height > 0;
        o.width = o.hasSize ? Clamp(o.width, 1, kDesktopExtent) : 0;
        o.height = o.hasSize ? Clamp(o.height, 1, kDesktopExtent) : 0;
        offers.push_back(o);
    }
    arg.endArray();
    return offers;
}

std::vector<TRect> PlaceStreams(const std::vector<TStreamOffer>& offers, const std::vector<TRect>& serverMonitors)
{
    std::vector<TRect> places(offers.size());
    std::vector<bool> used(serverMonitors.size(), false);
    int right = 0;
    // `right` starts at 0 and only grows, so streams left of the origin never pull later ones
    // below zero.
    const auto put = [&](size_t i, int x, int y) {
        const TStreamOffer& o = offers[i];
        places[i] = {x, y, std::min(kDesktopExtent, x + o.width), std::min(kDesktopExtent, y + o.height)};
        right = std::max(right, places[i].Right);
    };
    // Known positions go first, so that `right` already lies beyond them when the guessing starts.
    for (size_t i = 0; i < offers.size(); ++i)
        if (offers[i].hasSize && offers[i].hasPosition) put(i, offers[i].x, offers[i].y);
    for (size_t i = 0; i < offers.size(); ++i) {
        const TStreamOffer& o = offers[i];
        if (!o.hasSize || o.hasPosition) continue;
        if (offers.size() == 1) {
            put(i, 0, 0);
            continue;
        }
        bool placed = false;
        for (size_t m = 0; m < serverMonitors.size() && !placed; ++m) {
            if (used[m] || serverMonitors[m].Width() != o.width || serverMonitors[m].Height() != o.height) continue;
            used[m] = true;
            put(i, serverMonitors[m].Left, serverMonitors[m].Top);
            placed = true;
        }
        // The minus one leaves a column at least one pixel wide; an empty rectangle would read as
        // a stream without a size.
        if (!placed) put(i, std::min(right, kDesktopExtent - 1), 0);
    }
    return places;
}

int MisplacedStream(const std::vector<TRect>& places, int index, TPoint onMonitor, TPoint observed)
{
    if (index < 0 || index >= int(places.size())) return -1;
    const TRect& own = places[size_t(index)];
    if (own.IsEmpty()) return -1;
    // With monitors at Left 0 and 1920, a pointer at X 100 on the first but observed at 2020 fits
    // the second.
    const auto fits = [&](const TRect& r) { return r.Left + onMonitor.X == observed.X && r.Top + onMonitor.Y == observed.Y; };
    if (fits(own)) return -1;
    for (size_t j = 0; j < places.size(); ++j) {
        const TRect& other = places[j];
        if (int(j) != index && !other.IsEmpty() && other.Width() == own.Width() && other.Height() == own.Height() && fits(other))
            return int(j);
    }
    return -1;
}
