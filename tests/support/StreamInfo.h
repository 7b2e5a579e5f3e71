// The streams of a screen cast as D-Bus hands them over: the portal's answer to Start, and
// mutter's stream parameters, which describe the area the same way.
#pragma once

#include <QDBusArgument>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <QVariantMap>

// A stream of the answer to Start: its PipeWire node and what it shows.
struct StreamInfo {
    uint node = 0;
    QVariantMap properties;
};

inline QDBusArgument& operator<<(QDBusArgument& arg, const StreamInfo& s)
{
    arg.beginStructure();
    arg << s.node << s.properties;
    arg.endStructure();
    return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, StreamInfo& s)
{
    arg.beginStructure();
    arg >> s.node >> s.properties;
    arg.endStructure();
    return arg;
}
Q_DECLARE_METATYPE(StreamInfo)

// A pair of integers, as the "position" and "size" of a stream are sent: (ii).
inline QPoint readPair(const QVariant& v)
{
    const QDBusArgument arg = v.value<QDBusArgument>();
    int a = 0, b = 0;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return {a, b};
}

// The part of the desktop a stream shows, from its "position" and "size".
inline QRect streamArea(const QVariantMap& properties)
{
    const QPoint size = readPair(properties.value("size"));
    return QRect(readPair(properties.value("position")), QSize(size.x(), size.y()));
}
