// The main window: a live magnifier of the screen around the pointer.
#pragma once

#include "Classes.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "Menus.h"
#include "QORButton.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    // Builds the window and its components as designed (MainForm.cpp).
    explicit TForm1(TComponent* AOwner);

    // The components, named as in the designer.
    TBevel* Bevel3;
    TPaintBox* PaintBox1;
    TTrackBar* TrackBar1;
    TLabel* Label1;
    TLabel* LabelX;
    TLabel* Label3;
    TLabel* LabelY;
    TLabel* Label2;
    TLabel* LabelZ;
    TQORButton* QORButton3;
    TQORButton* QORButton1;
    TQORButton* QORButton4;
    TPopupMenu* PopupMenu1;
    TMenuItem* PermanentLupe1;

    // Window and application events.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void ApplicationActivate(TObject* Sender);
    void ApplicationDeactivate(TObject* Sender);
    void ApplicationIdle(TObject* Sender, bool& Done);

    // The magnifier view.
    void PaintBox1Paint(TObject* Sender);
    void QORButton3Click(TObject* Sender);
    void TrackBar1Change(TObject* Sender);
    void PermanentLupe1Click(TObject* Sender);

    // The stored settings; until they are read from a file the defaults of a first
    // start apply. Returns the stored colour.
    TColor LoadSettings();

    // Read-only views for the tests.
    bool MagnifierActive() const { return FActive; }
    const TRect& ViewRect() const { return FViewRect; }
    TCanvas* ScreenCanvas() const { return FScreenCanvas; }

private:
    void SetCoordinatesEnabled(bool Value);

    HDC FScreenDC = nullptr;
    TCanvas* FScreenCanvas = nullptr;
    TRect FViewRect;
    bool FActive = false;
    TStringList* FColorList = nullptr;
};

extern TForm1* Form1;
