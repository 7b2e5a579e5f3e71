/*
 * Posts synthetic mouse events to the QWindow of a control's top-level widget, so that Qt itself
 * finds the widget that gets them. Points in a control are first mapped to that window, while the
 * variants taking a window point skip the mapping. Menu helpers aim at the popup's own window
 * instead. A call that opens a menu or dialog blocks in a nested loop, so the follow-up work is
 * queued on timers beforehand.
 */
#include "WindowInput.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "qt/QtWindow.h"

namespace WindowInput {

namespace {

QWidget* TopLevel(TControl* c) { return WidgetOf(c)->window(); }
QWindow* WindowOf(QWidget* top) { return top->windowHandle(); }
QPoint InWindow(TControl* c, int x, int y)
{
    // A graphic control has no window of its own: its place in its window counts.
    const TRect r = c->BoundsInWindow();
    // Without a peer the offset in the window is added by hand: with Left 135 and Top 2, (10, 9)
    // becomes (145, 11).
    const QPoint inOwn = c->Peer() ? QPoint(x, y) : QPoint(r.Left + x, r.Top + y);
    return WidgetOf(c)->mapTo(TopLevel(c), inOwn);
}

}  // namespace

void MoveInWindow(TControl* c, QPoint p) { QTest::mouseMove(WindowOf(TopLevel(c)), p); }

void MoveTo(TControl* c, int x, int y) { MoveInWindow(c, InWindow(c, x, y)); }

void Press(TControl* c, int x, int y, Qt::MouseButton b)
{
    QTest::mousePress(WindowOf(TopLevel(c)), b, Qt::NoModifier, InWindow(c, x, y));
}

void Release(TControl* c, int x, int y, Qt::MouseButton b)
{
    QTest::mouseRelease(WindowOf(TopLevel(c)), b, Qt::NoModifier, InWindow(c, x, y));
}

void ReleaseInWindow(TControl* c, QPoint p, Qt::MouseButton b)
{
    QTest::mouseRelease(WindowOf(TopLevel(c)), b, Qt::NoModifier, p);
}

void Click(TControl* c, int x, int y, Qt::MouseButton b)
{
    MoveTo(c, x, y);
    Press(c, x, y, b);
    Release(c, x, y, b);
}

void PointerCoveredOver(TControl* c)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(WindowOf(TopLevel(c)), &leave);
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

namespace {

QPoint ItemCentre(QMenu* menu, int index) { return menu->actionGeometry(menu->actions().at(index)).center(); }

}  // namespace

void MoveOverMenuItem(QMenu* menu, int index) { QTest::mouseMove(menu->windowHandle(), ItemCentre(menu, index)); }

void ClickMenuItem(QMenu* menu, int index)
{
    MoveOverMenuItem(menu, index);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, ItemCentre(menu, index));
}

namespace {

void Poll(std::function<void()> f, int triesLeft)
{
    // The timer also fires inside a nested loop. Tries are 10 ms apart, so the 500 from WhenOpened
    // give up after roughly five seconds.
    QTimer::singleShot(10, [f, triesLeft] {
        QWidget* opened = QApplication::activePopupWidget();
        if (!opened) opened = QApplication::activeModalWidget();
        if (opened) {
            // Turns null if the widget is deleted meanwhile, so the later check touches no dead
            // object.
            QPointer<QWidget> guard(opened);
            f();
            QTimer::singleShot(5000, [guard] {
                if (!guard || !guard->isVisible()) return;
                ADD_FAILURE() << "left open: " << guard->metaObject()->className();
                guard->close();
            });
            return;
        }
        if (triesLeft == 0) {
            ADD_FAILURE() << "nothing opened";
            return;
        }
        Poll(f, triesLeft - 1);
    });
}

}  // namespace

void WhenOpened(std::function<void()> f) { Poll(std::move(f), 500); }

}  // namespace WindowInput
