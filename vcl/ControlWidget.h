// The platform window behind a graphic control: it turns Qt's mouse, pointer and paint
// events into the classic sequence of the component model.
#pragma once

#include <QWidget>

#include "Controls.h"

class TControlWidget : public QWidget {
public:
    TControlWidget(TControl* c, TGraphicControl* g);
    ~TControlWidget() override;

    TControl* control;
    TGraphicControl* graphic;
    bool clicked = false;   // a left press on the control whose release is still to come
    bool captured = false;  // a press went to the control: its release goes there too
    bool pointerInside = false;  // the control was last told that the pointer is over it

    // Tells the control that the pointer entered or left it, once per crossing.
    void PointerCrossed(bool inside);
    // Whether the pointer, at its last known place, lies within the control.
    bool PointerWithin() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool Live() const;
};

// The application shows every event to this first: mouse events tell where the pointer
// is, also while a popup menu takes them all.
void NotePointerEvent(QObject* receiver, QEvent* e);

TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
// Shows the control's hint for a tooltip event, for as long as the application says.
bool ShowControlHint(TControl* c, QWidget* w, QEvent* e);
