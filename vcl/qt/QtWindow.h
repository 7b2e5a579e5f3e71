// The Qt backend's windows: a form's top-level window and the native controls in it, and
// what the backend's other files and its tests need to know of them.
#pragma once

#include <QEvent>
#include <QWidget>

#include "Forms.h"

// On X11: a top-level window of the program that another client destroys is put away as
// its close would put it away (the main form's loss ends the program, with the save).
void WatchWindowsDestroyedElsewhere();
// The form whose window w is, or nullptr.
TForm* FormOfWindow(QWidget* w);
// The platform window that shows a control: its own (a form's, a native control's), or
// for a graphic control its form's.
QWidget* WidgetOf(const TControl* c);

Qt::CursorShape QtCursorShape(TCursor c);

// What every peer on a widget does alike: client points to the screen's own pixels and
// back, and the control's cursor (crDefault: the parent's).
TPoint WidgetToScreen(const QWidget* w, TPoint p);
TPoint ScreenToWidget(const QWidget* w, TPoint p);
void SetWidgetCursor(QWidget* w, TCursor c);
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
// The classic virtual key of a Qt key, or 0.
vcl::WORD KeyOfQt(int key);
// Whether the form has seen this key event through its key preview already.
bool KeyPreviewedAlready(const QEvent* e);
