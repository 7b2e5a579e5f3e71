// The monitors of a screen cast as portals offer them in their answer to Start, and where
// they end up on the desktop. The answers travel through a real D-Bus connection between
// two ends of this process, so they are read as the program reads a portal's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <climits>
#include <memory>

#include "FrameStore.h"
#include "wayland/ScreenCastOffer.h"
#include "StreamInfo.h"
#include "TestSupport.h"

namespace {

QVariant Pair(int a, int b)
{
    QDBusArgument arg;
    arg.beginStructure();
    arg << a << b;
    arg.endStructure();
    return QVariant::fromValue(arg);
}

using Offer = StreamInfo;

// Receives one call and keeps its first argument, as the program receives a Response.
class Receiver : public QDBusVirtualObject {
public:
    QVariantMap Got;
    bool Arrived = false;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
    {
        Got = qdbus_cast<QVariantMap>(m.arguments().value(0));
        Arrived = true;
        c.send(m.createReply());
        return true;
    }
};

// The Start results `streams` entry after a trip through D-Bus.
QVariant Received(const QList<Offer>& offers)
{
    TempDir dir;
    QDBusServer server(QStringLiteral("unix:path=") + QString::fromStdString(dir.File("bus")));
    Receiver receiver;
    std::unique_ptr<QDBusConnection> serverSide;
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection& c) {
        serverSide = std::make_unique<QDBusConnection>(c);
        serverSide->registerVirtualObject(QStringLiteral("/r"), &receiver);
    });
    QDBusConnection client = QDBusConnection::connectToPeer(server.address(), QStringLiteral("offer-test"));
    QElapsedTimer t;
    t.start();
    while (!serverSide && t.elapsed() < 5000) QCoreApplication::processEvents();
    qDBusRegisterMetaType<StreamInfo>();
    qDBusRegisterMetaType<QList<StreamInfo>>();
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), QStringLiteral("/r"), QStringLiteral("t.T"), QStringLiteral("M"));
    call << QVariantMap{{QStringLiteral("streams"), QVariant::fromValue(offers)}};
    client.send(call);
    while (!receiver.Arrived && t.elapsed() < 5000) QCoreApplication::processEvents();
    QDBusConnection::disconnectFromPeer(QStringLiteral("offer-test"));
    EXPECT_TRUE(receiver.Arrived);
    return receiver.Got.value(QStringLiteral("streams"));
}

QVariantMap Monitor(const QVariant& position, const QVariant& size)
{
    QVariantMap m{{QStringLiteral("source_type"), 1u}, {QStringLiteral("id"), QStringLiteral("m")}};
    if (position.isValid()) m.insert(QStringLiteral("position"), position);
    if (size.isValid()) m.insert(QStringLiteral("size"), size);
    return m;
}

TEST(ScreenCastOffer, GnomeGivesPositionsAndSizes)
{
    const auto offers = ReadStreamOffers(
        Received({{41, Monitor(Pair(0, 0), Pair(1280, 1024))}, {42, Monitor(Pair(1280, 100), Pair(1920, 1080))}}));
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[1].node, 42u);
    const auto places = PlaceStreams(offers, {});
    EXPECT_EQ(places[0], (TRect{0, 0, 1280, 1024}));
    EXPECT_EQ(places[1], (TRect{1280, 100, 3200, 1180}));
}

TEST(ScreenCastOffer, KdeGivesSizesWithoutPositionsAndTheMonitorsArePlacedAsTheDesktopLaysThemOut)
{
    // One monitor: at the origin, whatever the X server says.
    auto offers = ReadStreamOffers(Received({{51, Monitor({}, Pair(1280, 1024))}}));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_FALSE(offers[0].hasPosition);
    EXPECT_EQ(PlaceStreams(offers, {{100, 100, 1380, 1124}}), (std::vector<TRect>{{0, 0, 1280, 1024}}));

    // Two: on the X server's monitors of the same sizes, each used once, in order.
    offers = ReadStreamOffers(Received({{51, Monitor({}, Pair(1920, 1080))}, {52, Monitor({}, Pair(1280, 1024))}}));
    ASSERT_EQ(offers.size(), 2u);
    const std::vector<TRect> server = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    EXPECT_EQ(PlaceStreams(offers, server), (std::vector<TRect>{{1280, 0, 3200, 1080}, {0, 0, 1280, 1024}}));
    // Two of one size: the first monitor of that size, then the next.
    offers = ReadStreamOffers(Received({{51, Monitor({}, Pair(800, 600))}, {52, Monitor({}, Pair(800, 600))}}));
    EXPECT_EQ(PlaceStreams(offers, {{800, 0, 1600, 600}, {0, 0, 800, 600}}),
              (std::vector<TRect>{{800, 0, 1600, 600}, {0, 0, 800, 600}}));
    // Without such monitors: side by side.
    offers = ReadStreamOffers(Received({{51, Monitor({}, Pair(1920, 1080))}, {52, Monitor({}, Pair(1280, 1024))}}));
    EXPECT_EQ(PlaceStreams(offers, {}), (std::vector<TRect>{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}));
}

TEST(ScreenCastOffer, HugeOrMissingOrMistypedValuesAreClampedOrLeftOut)
{
    const auto offers = ReadStreamOffers(Received({
        {1, Monitor(Pair(INT_MAX, INT_MIN), Pair(INT_MAX, INT_MAX))},
        {2, Monitor(Pair(0, 0), {})},                                // no size: placed by its frames
        {3, Monitor(QVariant(QStringLiteral("0,0")), Pair(-5, 10))},  // a string and a negative width
    }));
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].x, kDesktopExtent);
    EXPECT_EQ(offers[0].y, -kDesktopExtent);
    EXPECT_EQ(offers[0].width, kDesktopExtent);
    EXPECT_FALSE(offers[1].hasSize);
    EXPECT_FALSE(offers[2].hasPosition);
    EXPECT_FALSE(offers[2].hasSize);
    const auto places = PlaceStreams(offers, {});
    EXPECT_LE(places[0].Right, kDesktopExtent);
    EXPECT_TRUE(places[1].IsEmpty());
    EXPECT_TRUE(places[2].IsEmpty());
    // Anything but a list of streams is none.
    EXPECT_TRUE(ReadStreamOffers(QVariant(42)).empty());
}

}  // namespace

namespace {

TEST(ScreenCastOffer, MonitorsOfOneSizeInEachOthersPlacesAreFoundByThePointer)
{
    // Two monitors of one size side by side, a third of another size below.
    const std::vector<TRect> places = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}, {0, 1024, 800, 1624}};
    // Stream 0 saw the pointer at (700, 520) on its monitor, while the window system saw
    // it at (1980, 520): stream 0 shows the second monitor.
    EXPECT_EQ(MisplacedStream(places, 0, {700, 520}, {1980, 520}), 1);
    EXPECT_EQ(MisplacedStream(places, 1, {700, 520}, {700, 520}), 0);
    // Where the report fits its own place, or no monitor of that size fits it, nothing moves.
    EXPECT_EQ(MisplacedStream(places, 0, {700, 520}, {700, 520}), -1);
    EXPECT_EQ(MisplacedStream(places, 0, {700, 520}, {701, 520}), -1);   // a stale report
    EXPECT_EQ(MisplacedStream(places, 2, {10, 10}, {1290, 10}), -1);     // another size
    EXPECT_EQ(MisplacedStream(places, 5, {10, 10}, {10, 10}), -1);
    EXPECT_EQ(MisplacedStream({{0, 0, 0, 0}, {0, 0, 100, 100}}, 0, {1, 1}, {1, 1}), -1);
}

TEST(ScreenCastOffer, SwappedMonitorsTradeTheirFramesAndThePointer)
{
    TFrameStore store;
    store.PlaceMonitor(0, {0, 0, 100, 100});
    store.PlaceMonitor(1, {100, 0, 200, 100});
    store.PutPointer(0, 10, 20);
    EXPECT_EQ(store.Pointer(), (TPoint{10, 20}));
    int index = -1;
    TPoint on;
    ASSERT_TRUE(store.LastPointerReport(index, on));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(on, (TPoint{10, 20}));
    store.SwapPlacements(0, 1);
    EXPECT_EQ(store.Pointer(), (TPoint{110, 20}));
    EXPECT_EQ(store.Placements(), (std::vector<TRect>{{100, 0, 200, 100}, {0, 0, 100, 100}}));
}

}  // namespace
