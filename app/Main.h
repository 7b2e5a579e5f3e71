// The main window: a live magnifier of the screen around the pointer.
#pragma once

#include <array>

#include "Classes.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "Menus.h"
#include "kit/QORButton.h"
#include "kit/QORShape.h"
#include "kit/QORLabel.h"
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
    TQORLabel* QORLabel1;
    TQORLabel* QORLabel2;
    TQORLabel* QORLabel3;
    TQORLabel* QORLabel4;
    TQORLabel* QORLabel5;
    TQORLabel* QORLabel6;
    TQORLabel* QORLabel7;
    TQORLabel* QORLabel8;
    TQORLabel* QORLabel9;
    TQORLabel* QORLabel10;
    TQORLabel* QORLabel11;
    TQORLabel* QORLabel12;
    TQORLabel* QORLabel13;
    TQORLabel* QORLabel14;
    TQORLabel* QORLabel15;
    TQORLabel* QORLabel16;
    TQORLabel* QORLabel17;
    TQORShape* QORShape1;
    TColorDialog* ColorDialog1;
    TPopupMenu* PopupMenu1;
    TMenuItem* Farbehinzufgen1;
    TMenuItem* N1;
    TMenuItem* N11;
    TMenuItem* N21;
    TMenuItem* N31;
    TMenuItem* N41;
    TMenuItem* N51;
    TMenuItem* N61;
    TMenuItem* N71;
    TMenuItem* N81;
    TMenuItem* N2;
    TMenuItem* PermanentLupe1;
    TMenuItem* Info1;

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

    // The colour readout: every notation of one colour, and the copy of a readout.
    void ShowColor(TColor Color);
    void QORLabel3Click(TObject* Sender);

    // The sampling keys.
    void FormKeyDown(TObject* Sender, vcl::WORD& Key, TShiftState Shift);

    // Colour editing.
    void QORButton1Click(TObject* Sender);
    void QORShape1Click(TObject* Sender);
    void QORLabel15Click(TObject* Sender);
    void QORLabel12Click(TObject* Sender);
    void QORLabel16Click(TObject* Sender);

    // The remembered-colours menu.
    void Farbehinzufgen1Click(TObject* Sender);
    void Farbehinzufgen1MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    void Farbehinzufgen1DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected);
    void N81Click(TObject* Sender);
    void Info1Click(TObject* Sender);

    // The settings file: read while the window is created (returns the stored colour),
    // written when it closes.
    TColor LoadSettings();
    void SaveSettings();
    // Where the settings are read from, or written to.
    std::string SettingsFileName(bool Writing) const;

    // Read-only views for the tests.
    bool MagnifierActive() const { return FActive; }
    const TRect& ViewRect() const { return FViewRect; }
    TCanvas* ScreenCanvas() const { return FScreenCanvas; }
    const TStringList* ColorList() const { return FColorList; }

private:
    void SetCoordinatesEnabled(bool Value);
    // The view's picture while the screen cannot be read: the reason, in one line.
    void ShowViewLine(TCanvas* c, const std::string& Line);
    // One channel editor: Channel 0 is red, 1 green, 2 blue; First and Second are the
    // decimal readouts of the other two channels, in the order they are read.
    void EditChannel(const char* Title, TQORLabel* Readout, TQORLabel* First, TQORLabel* Second, int Channel);
    // The menu items of the remembered colours, in the list's order; they show the
    // colours' names.
    std::array<TMenuItem*, 8> ColorItems() const;
    // The remembered colour that a menu item stands for, or -1 for the other items.
    int ColorEntryOf(const TObject* Item) const;
    void UpdateColorItems();
    // Moves the window onto the primary monitor when no monitor shows any of it.
    void KeepOnAScreen();

    vcl::HDC FScreenDC = nullptr;
    TCanvas* FScreenCanvas = nullptr;
    TRect FViewRect;
    bool FActive = false;
    TStringList* FColorList = nullptr;
    // The colour the settings file held, once LoadSettings has read it.
    TColor FStoredColor = 0;
};

extern TForm1* Form1;

// Where tests put the settings file instead of beside the executable; empty in the
// program.
extern std::string SettingsFileForTests;
// The settings file of the program in folder dir (with its final slash), to read from
// or to write to.
std::string SettingsFileOfProgramIn(const std::string& dir, bool Writing);
