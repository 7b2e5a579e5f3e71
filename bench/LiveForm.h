// The main window for the benchmarks: shown, mapped by the window manager, active, with
// the magnifier on.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include "Main.h"
#include "qt/QtWindow.h"

inline TForm1* LiveForm()
{
    static TForm1* form = [] {
        Application->CreateForm(Form1);
        Form1->Show();
        // Paints reach the screen only once the window manager has mapped the window.
        QElapsedTimer t;
        t.start();
        QWidget* window = WidgetOf(Form1);
        while (!(window->windowHandle() && window->windowHandle()->isExposed()) && t.elapsed() < 5000)
            Application->ProcessMessages();
        Application->ProcessMessages();
        Form1->ApplicationActivate(Application);
        return Form1;
    }();
    return form;
}
