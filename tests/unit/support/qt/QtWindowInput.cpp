// Input through the window on Qt: QTest's window functions, which hand mouse input to
// the top-level window as the display would, and key events to the widget that has the
// focus; the open popup menu is Qt's active popup.
#include "WindowInput.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "Internal.h"
#include "qt/MenuStyle.h"
#include "qt/QtInternal.h"
#include "qt/QtWindow.h"

using namespace vcl;

namespace WindowInput {

namespace {

QWidget* TopLevel(TControl* c) { return WidgetOf(c)->window(); }
QWindow* WindowOf(QWidget* top) { return top->windowHandle(); }
// A graphic control with Left 40 and Top 10 turns (3, 4) into (43, 14) of the widget it is painted
// on; a control with a Peer keeps (3, 4). mapTo then adds the offsets up to the top-level window,
// whose coordinates the QTest calls take.
QPoint InWindow(TControl* c, int x, int y)
{
    // A graphic control has no window of its own: its place in its window counts.
    const TRect r = c->BoundsInWindow();
    const QPoint inOwn = c->Peer() ? QPoint(x, y) : QPoint(r.Left + x, r.Top + y);
    return WidgetOf(c)->mapTo(TopLevel(c), inOwn);
}
Qt::MouseButton QtButton(TMouseButton b) { return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton; }
QPoint Q(TPoint p) { return {p.X, p.Y}; }

}  // namespace

void MoveInWindow(TControl* c, TPoint p) { QTest::mouseMove(WindowOf(TopLevel(c)), Q(p)); }

void MoveTo(TControl* c, int x, int y) { QTest::mouseMove(WindowOf(TopLevel(c)), InWindow(c, x, y)); }

void Press(TControl* c, int x, int y, TMouseButton b)
{
    QTest::mousePress(WindowOf(TopLevel(c)), QtButton(b), Qt::NoModifier, InWindow(c, x, y));
}

void Release(TControl* c, int x, int y, TMouseButton b)
{
    QTest::mouseRelease(WindowOf(TopLevel(c)), QtButton(b), Qt::NoModifier, InWindow(c, x, y));
}

void ReleaseInWindow(TControl* c, TPoint p, TMouseButton b)
{
    QTest::mouseRelease(WindowOf(TopLevel(c)), QtButton(b), Qt::NoModifier, Q(p));
}

// The move goes first, so the window learns where the pointer is before the button goes down, as
// with a real mouse.
void Click(TControl* c, int x, int y, TMouseButton b)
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

namespace {

int QtKey(WORD key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;  // Qt::Key_A ... and Key_0 ...
    switch (key) {
    case VK_SPACE: return Qt::Key_Space;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    // An unmapped key fails the test but does not stop it: the event still goes out, with key code
    // 0.
    default: ADD_FAILURE() << "no Qt key for virtual key " << key; return 0;
    }
}

// The text that goes with the key in the event. Only Shift picks the case: 'A' (65) without it
// gives 65 - 65 + 97 = 97, 'a'. Ctrl and Alt leave the text as it is; arrows, Return and Escape
// carry none.
QString KeyText(WORD key, TShiftState shift)
{
    if (key == VK_SPACE) return QStringLiteral(" ");
    if (key >= 'A' && key <= 'Z') return QString(QChar(shift.Contains(ssShift) ? key : key - 'A' + 'a'));
    if (key >= '0' && key <= '9') return QString(QChar(key));
    return {};
}

Qt::KeyboardModifiers Modifiers(TShiftState shift)
{
    Qt::KeyboardModifiers m;
    if (shift.Contains(ssShift)) m |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl)) m |= Qt::ControlModifier;
    if (shift.Contains(ssAlt)) m |= Qt::AltModifier;
    return m;
}

}  // namespace

void PressKey(TControl* c, WORD key, TShiftState shift, bool repeat)
{
    QKeyEvent press(QEvent::KeyPress, QtKey(key), Modifiers(shift), KeyText(key, shift), repeat);
    QCoreApplication::sendEvent(WidgetOf(c), &press);
}

void ReleaseKey(TControl* c, WORD key, TShiftState shift)
{
    QKeyEvent release(QEvent::KeyRelease, QtKey(key), Modifiers(shift), KeyText(key, shift));
    QCoreApplication::sendEvent(WidgetOf(c), &release);
}

std::string HintAfterRest(TControl* c, int x, int y)
{
    // What the toolkit sends the widget under a pointer that has rested there.
    const QPoint p = c->Peer() ? QPoint(x, y) : QPoint(c->BoundsInWindow().Left + x, c->BoundsInWindow().Top + y);
    QHelpEvent help(QEvent::ToolTip, p, WidgetOf(c)->mapToGlobal(p));
    QCoreApplication::sendEvent(WidgetOf(c), &help);
    return StdStr(QToolTip::text());
}

void CloseWindow(TForm* f) { WidgetOf(f)->close(); }

// An event filter sees the widget's events before the widget does. Returning true ends a key press
// here; everything else, releases included, passes on.
struct KeyTaker::State : QObject {
    QPointer<QWidget> Widget;
    int Presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        ++Presses;
        return true;
    }
};

KeyTaker::KeyTaker(TControl* c) : FState(new State)
{
    FState->Widget = WidgetOf(c);
    FState->Widget->installEventFilter(FState);
}

KeyTaker::~KeyTaker()
{
    // The QPointer is null once the widget is destroyed, which may happen before the taker goes.
    // State has no QObject parent, so it is deleted by hand.
    if (FState->Widget) FState->Widget->removeEventFilter(FState);
    delete FState;
}

int KeyTaker::Presses() const { return FState->Presses; }

// ---------------------------------------------------------------- popup menus

TColor TMenuView::At(int x, int y) const { return FromRgb32(Picture.Rgb(x * Scale, y * Scale)); }

namespace {

QMenu* ActiveMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// The actions the menu shows: a line it reduces away takes no room.
std::vector<QAction*> Shown(QMenu* m)
{
    std::vector<QAction*> shown;
    for (QAction* a : m->actions())
        if (m->actionGeometry(a).height() > 0) shown.push_back(a);
    return shown;
}

TMenuView ViewOf(QMenu* m, bool withPicture, int scale)
{
    TMenuView v;
    for (QAction* a : Shown(m)) {
        const QRect g = m->actionGeometry(a);
        // QRect's right() and bottom() name the last pixel inside, TRect's the first one beyond:
        // left 2 and width 100 give right() 101, stored as 102.
        v.Items.push_back({{g.left(), g.top(), g.right() + 1, g.bottom() + 1}, a->isSeparator()});
    }
    v.Width = m->sizeHint().width();
    v.Scale = scale;
    if (withPicture) {
        // A 60 x 40 menu at scale 2 gets a 120 x 80 image. With the ratio set, render works in
        // design pixels yet covers the whole image; what it leaves unpainted stays magenta.
        QImage img(m->size() * scale, QImage::Format_RGB32);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::magenta);
        m->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        img.setDevicePixelRatio(1);
        FromImage(img, v.Picture, TBufferFormat::BGRX32);
    }
    return v;
}

// The index counts the shown items, as Items in TMenuView does, not the menu's actions. at()
// throws for an index out of range.
QPoint ItemCentre(QMenu* menu, int index) { return menu->actionGeometry(Shown(menu).at(size_t(index))).center(); }

}  // namespace

std::optional<TMenuView> OpenMenu(bool withPicture)
{
    QMenu* m = ActiveMenu();
    if (!m) return std::nullopt;
    return ViewOf(m, withPicture, 1);
}

TMenuView ViewOfMenu(TPopupMenu& menu, int selected, int scale)
{
    // Laid out as it would be shown, and painted without being shown.
    std::unique_ptr<QMenu> m(BuildPlatformMenu(menu, nullptr));
    // The menu is never shown, so it must be given the size its contents ask for here: ViewOf
    // takes the picture's size from it.
    m->adjustSize();
    if (selected >= 0) m->setActiveAction(Shown(m.get()).at(size_t(selected)));
    return ViewOf(m.get(), true, scale);
}

void MoveOverMenuItem(int index)
{
    QMenu* m = ActiveMenu();
    // ASSERT_NE leaves only this function; the test that called it goes on with the failure
    // recorded.
    ASSERT_NE(m, nullptr);
    QTest::mouseMove(m->windowHandle(), ItemCentre(m, index));
}

void ClickMenuItem(int index)
{
    QMenu* m = ActiveMenu();
    ASSERT_NE(m, nullptr);
    MoveOverMenuItem(index);
    QTest::mouseClick(m->windowHandle(), Qt::LeftButton, Qt::NoModifier, ItemCentre(m, index));
}

void MoveInMenu(int x, int y)
{
    QMenu* m = ActiveMenu();
    ASSERT_NE(m, nullptr);
    QTest::mouseMove(m->windowHandle(), QPoint(x, y));
}

void MoveToControlUnderMenu(TControl* c, int x, int y)
{
    QMenu* m = ActiveMenu();
    ASSERT_NE(m, nullptr);
    // The event goes to the menu's window even where the point lies over the control. The point
    // passes from control to top-level window to screen to menu, and may come out negative.
    QTest::mouseMove(m->windowHandle(), m->mapFromGlobal(TopLevel(c)->mapToGlobal(InWindow(c, x, y))));
}

void CloseMenu()
{
    if (QMenu* m = ActiveMenu()) m->close();
}

void AcceptDialog()
{
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr) << "no modal dialog is open";
    d->accept();
}

void CancelDialog()
{
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr) << "no modal dialog is open";
    d->reject();
}

void Later(int milliseconds, std::function<void()> f) { QTimer::singleShot(milliseconds, std::move(f)); }

namespace {

// Looks once per timer shot instead of in a loop, so that the event loop can open the menu or
// dialog in between. The looks with 500 down to 0 tries left make 501, 10 ms apart: about five
// seconds.
void Poll(std::function<void()> f, int triesLeft)
{
    QTimer::singleShot(10, [f, triesLeft] {
        QWidget* opened = QApplication::activePopupWidget();
        if (!opened) opened = QApplication::activeModalWidget();
        if (opened) {
            // Taken before f runs, since f may close the widget and have it destroyed; the check
            // five seconds later then finds null and does nothing.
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

// Must come before the blocking call: the timer set here fires inside the loop which that call
// starts. A popup or dialog already open counts as opened.
void WhenOpened(std::function<void()> f) { Poll(std::move(f), 500); }

}  // namespace WindowInput
