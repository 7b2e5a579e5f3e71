// The window's lifecycle and the live magnifier: the view is repainted from the screen
// whenever the message queue runs empty, with no timer and no frame limit.
#include <cmath>

#include "Main.h"
#include "SysUtils.h"
#include "OSServices.h"

using namespace vcl;

void TForm1::FormCreate(TObject*)
{
    SetDoubleBuffered(true);
    FScreenDC = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    FScreenCanvas = new TCanvas;
    FScreenCanvas->SetHandle(FScreenDC);
    FViewRect = Rect(0, 0, 128, 128);
    FActive = true;
    FColorList = new TStringList;
    Application->OnActivate = [this](TObject* s) { ApplicationActivate(s); };
    Application->OnDeactivate = [this](TObject* s) { ApplicationDeactivate(s); };
    Application->SetHintHidePause(5000);
    // A remembered entry that does not convert ends the reading with its error, which
    // the application reports as it reports any error of this handler. The stored
    // colour is shown after that message all the same: the swatch holds the current
    // colour for the next save, and its design colour there would replace the colour
    // the file held.
    try {
        ShowColor(LoadSettings());
    } catch (...) {
        Application->HandleException(this);
        ShowColor(FStoredColor);
    }
}

void TForm1::FormShow(TObject*)
{
    QORButton3->SetDown(FActive);
    QORButton3Click(this);
}

void TForm1::FormClose(TObject*, TCloseAction&)
{
    // When the settings cannot be written, the error leaves here and the window stays.
    SaveSettings();
    FActive = false;
    Application->ProcessMessages();
}

void TForm1::FormDestroy(TObject*)
{
    delete FColorList;
    FColorList = nullptr;
    delete FScreenCanvas;
    FScreenCanvas = nullptr;
    DeleteDC(FScreenDC);
    FScreenDC = nullptr;
}

void TForm1::ApplicationActivate(TObject*)
{
    Application->OnIdle = [this](TObject* s, bool& done) { ApplicationIdle(s, done); };
}

void TForm1::ApplicationDeactivate(TObject*)
{
    if (PermanentLupe1->Checked()) return;
    PaintBox1->Invalidate();
    Application->OnIdle = nullptr;
}

void TForm1::ApplicationIdle(TObject*, bool& Done)
{
    if (FActive) {
        PaintBox1->Invalidate();
        Application->ProcessMessages();
    }
    Done = !FActive;
}

void TForm1::PaintBox1Paint(TObject*)
{
    TCanvas* c = PaintBox1->Canvas();
    if (!Application->OnIdle) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(FViewRect);
        SetTextAlign(c->Handle(), TA_CENTER);
        c->TextOut(64, 53, "Permanentlupe nicht aktiv");
    } else if (QORButton3->Down()) {
        TPoint P;
        const bool PointerKnown = GetCursorPos(P);
        // Truncated, not rounded: zoom 5 reads a square of 26 pixels, not 28. On a screen
        // scaled by N the view has N times the pixels, and a square N times as wide keeps
        // each screen pixel at the size the zoom names.
        const int N = GetDeviceCaps(c->Handle(), LOGPIXELSX) / 96;
        const int H = (int(std::trunc(64.0 / TrackBar1->Position())) + 1) * N;
        const TRect Source = Rect(P.X - H, P.Y - H, P.X + H, P.Y + H);
        // Where the desktop does not say where the pointer is, the coordinates show what
        // the switched-off view shows: a place that is not the pointer's would mislead.
        if (LabelX->Enabled() != PointerKnown) SetCoordinatesEnabled(PointerKnown);
        if (PointerKnown) {
            LabelX->SetCaption(IntToStr(P.X));
            LabelY->SetCaption(IntToStr(P.Y));
        }
        const std::string Line = DisplayStatusLine(FScreenDC);
        if (!Line.empty() || !PointerKnown) {
            // The desktop does not let the program see the screen (yet, or any more): the
            // view says why, and no cross-hair marks a picture that is not there.
            ShowViewLine(c, Line);
            return;
        }
        c->CopyRect(FViewRect, FScreenCanvas, Source);
        // A black not-xor pen inverts every pixel it touches; where two lines meet the
        // pixel is inverted twice and keeps its colour.
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetMode(pmNotXor);
        c->MoveTo(64, 0);
        c->LineTo(64, 128);
        c->MoveTo(0, 63);
        c->LineTo(128, 63);
        c->MoveTo(64, 68);
        c->LineTo(68, 68);
        c->LineTo(68, 63);
    } else {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(FViewRect);
    }
}

void TForm1::ShowViewLine(TCanvas* c, const std::string& Line)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(FViewRect);
    if (Line.empty()) return;
    c->TextOut((FViewRect.Width() - c->TextWidth(Line)) / 2, (FViewRect.Height() - c->TextHeight(Line)) / 2, Line);
}

void TForm1::QORButton3Click(TObject*)
{
    FActive = QORButton3->Down();
    SetCoordinatesEnabled(FActive);
    Application->ProcessMessages();
    if (!FActive) PaintBox1->Invalidate();
}

void TForm1::SetCoordinatesEnabled(bool Value)
{
    LabelX->SetEnabled(Value);
    Label1->SetEnabled(Value);
    LabelY->SetEnabled(Value);
    Label3->SetEnabled(Value);
    if (!Value) {
        LabelX->SetCaption("0");
        LabelY->SetCaption("0");
    }
}

void TForm1::TrackBar1Change(TObject*)
{
    LabelZ->SetCaption(IntToStr(TrackBar1->Position()) + "x");
    PaintBox1->Repaint();
}

void TForm1::PermanentLupe1Click(TObject*) { PermanentLupe1->SetChecked(!PermanentLupe1->Checked()); }
