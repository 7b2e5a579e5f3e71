// Input as a user gives it: mouse and keys go to the top-level window, as the display
// delivers them, and the toolkit passes them on to the widget under the pointer. So the
// tests go through what lies between the window and a control: enter and leave, the
// grab of a pressed button, popup menus and their own loops. (An event handed straight
// to a widget skips all of that.)
#pragma once

#include <QPoint>

#include <functional>

#include "Controls.h"

class QMenu;
class QWidget;

namespace WindowInput {

// The pointer moves to (x, y) of the control, in its coordinates; the buttons held
// stay held.
void MoveTo(TControl* c, int x, int y);
// The pointer moves to a point of the control's top-level window, in that window's
// coordinates; it may lie outside the window.
void MoveInWindow(TControl* c, QPoint p);
void Press(TControl* c, int x, int y, Qt::MouseButton b = Qt::LeftButton);
void Release(TControl* c, int x, int y, Qt::MouseButton b = Qt::LeftButton);
void ReleaseInWindow(TControl* c, QPoint p, Qt::MouseButton b = Qt::LeftButton);
void Click(TControl* c, int x, int y, Qt::MouseButton b = Qt::LeftButton);

// What the display tells a window when another window comes under the pointer (a
// popup menu that opens at the pointer, say): the pointer has left it.
void PointerCoveredOver(TControl* c);

// The popup menu that is open, or nullptr.
QMenu* OpenMenu();
// The pointer moves over item `index` of the open menu; a click there chooses it.
void MoveOverMenuItem(QMenu* menu, int index);
void ClickMenuItem(QMenu* menu, int index);

// Runs `f` once the loop that the next call opens (a popup menu, a modal dialog) is
// running, polling for it; fails the test if nothing opens. Whatever `f` leaves open
// is closed a few seconds later, with a failure, so that no test hangs.
void WhenOpened(std::function<void()> f);

}  // namespace WindowInput
