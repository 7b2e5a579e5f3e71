// The form of the main window: every component with its designed properties, in the
// order in which the designer creates them.
#include "Main.h"
#include "Resources.h"

TForm1* Form1 = nullptr;

namespace {

void LoadPicture(TBitmap* target, const char* name)
{
    const TResource r = Resource(name);
    target->LoadFromMemory(r.Data, r.Size);
}

void ApplyWindowFont(TFont* f)
{
    f->SetCharset(DEFAULT_CHARSET);
    f->SetColor(clWindowText);
    f->SetHeight(-11);
    f->SetName("MS Sans Serif");
    f->SetStyle({});
}

TLabel* NewLabel(TForm1* form, const char* name, int left, int top, int width, int height, const char* caption,
                 TAlignment alignment)
{
    auto* l = new TLabel(form);
    l->SetName(name);
    l->SetParent(form);
    l->SetBounds(left, top, width, height);
    l->SetAlignment(alignment);
    l->SetTransparent(true);
    l->SetCaption(caption);
    return l;
}

// The settings the window's kit buttons share.
void ApplyKitButtonLook(TQORButton* b)
{
    b->SetColorHighlight(clInfoBk);
    b->SetColorEdgeLight(clWhite);
    b->SetColorEdgeShadow(3158064);
    b->SetColorHighlightText(clWindowText);
    b->SetColorSpezialFrame(clWhite);
    b->SetEdgestyle(bs_rectangle);
    b->SetSimpleAnimation(true);
    b->SetShowAllwaysColor(false);
    b->SetButtontyp(typ_normal);
    b->Font()->SetName("MS Sans Serif");
    b->Font()->SetHeight(-11);
    b->SetShowHint(true);
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner)
{
    SetName("Form1");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons({biSystemMenu});
    SetBounds(444, 310, 326, 148);
    SetCaption("Quendrix by QOR 06/2008");
    SetColor(clBtnFace);
    ApplyWindowFont(Font());
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    {
        const TResource icon = Resource("quendrix.png");
        Icon()->LoadFromMemory(icon.Data, icon.Size);
    }

    Bevel3 = new TBevel(this);
    Bevel3->SetName("Bevel3");
    Bevel3->SetParent(this);
    Bevel3->SetBounds(2, 3, 131, 131);

    PaintBox1 = new TPaintBox(this);
    PaintBox1->SetName("PaintBox1");
    PaintBox1->SetParent(this);
    PaintBox1->SetBounds(3, 4, 129, 129);
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };

    TrackBar1 = new TTrackBar(this);
    TrackBar1->SetName("TrackBar1");
    TrackBar1->SetParent(this);
    TrackBar1->SetBounds(2, 134, 132, 14);
    TrackBar1->SetMin(1);
    TrackBar1->SetMax(10);
    TrackBar1->SetPosition(4);
    TrackBar1->SetPageSize(1);
    TrackBar1->SetFrequency(1);
    TrackBar1->SetThumbLength(10);
    TrackBar1->SetTickMarks(tmBottomRight);
    TrackBar1->SetTickStyle(tsNone);
    TrackBar1->SetSelStart(0);
    TrackBar1->SetSelEnd(0);
    TrackBar1->SetTabStop(false);
    TrackBar1->SetShowHint(false);
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };

    Label1 = NewLabel(this, "Label1", 141, 31, 8, 13, "x:", taLeftJustify);
    LabelX = NewLabel(this, "LabelX", 156, 31, 24, 13, "1280", taRightJustify);
    Label3 = NewLabel(this, "Label3", 141, 49, 8, 13, "y:", taLeftJustify);
    LabelY = NewLabel(this, "LabelY", 156, 49, 24, 13, "1024", taRightJustify);
    Label2 = NewLabel(this, "Label2", 141, 68, 8, 13, "z:", taLeftJustify);
    LabelZ = NewLabel(this, "LabelZ", 169, 68, 11, 13, "4x", taRightJustify);

    QORButton3 = new TQORButton(this);
    QORButton3->SetName("QORButton3");
    QORButton3->SetParent(this);
    QORButton3->SetBounds(162, 2, 24, 24);
    QORButton3->SetHint("Schaltet die Lupe EIN/AUS\r\nLeertaste = Farbe an Mausposition\r\n"
                        "STRG + Leertaste = Bitmap (32x32) in die Zwischenablage");
    QORButton3->SetCaptionPosition(tp_none);
    ApplyKitButtonLook(QORButton3);
    QORButton3->SetMargin(0);
    {
        TBitmap glyph;
        LoadPicture(&glyph, "lupe.bmp");
        QORButton3->SetGlyph(&glyph);
    }
    QORButton3->SetDown(true);
    QORButton3->SetNormalFlat(false);
    QORButton3->OnClick = [this](TObject* s) { QORButton3Click(s); };

    QORButton1 = new TQORButton(this);
    QORButton1->SetName("QORButton1");
    QORButton1->SetParent(this);
    QORButton1->SetBounds(135, 2, 24, 24);
    QORButton1->SetHint("Ruft einen Windows-Farbwahl-Dialog auf");
    QORButton1->SetCaptionPosition(tp_none);
    ApplyKitButtonLook(QORButton1);
    QORButton1->SetMargin(0);
    {
        TBitmap glyph;
        LoadPicture(&glyph, "colordialog.bmp");
        QORButton1->SetGlyph(&glyph);
    }
    QORButton1->SetDown(false);
    QORButton1->SetNormalFlat(false);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    PopupMenu1->SetOwnerDraw(true);
    PopupMenu1->SetAutoHotkeys(maManual);
    PopupMenu1->SetAutoLineReduction(maManual);
    PopupMenu1->SetTrackButton(tbLeftButton);

    PermanentLupe1 = new TMenuItem(this);
    PermanentLupe1->SetName("PermanentLupe1");
    PermanentLupe1->SetCaption("PermanentLupe ( ! )");
    PermanentLupe1->SetGroupIndex(88);
    PermanentLupe1->OnClick = [this](TObject* s) { PermanentLupe1Click(s); };
    PopupMenu1->Items()->Add(PermanentLupe1);

    QORButton4 = new TQORButton(this);
    QORButton4->SetName("QORButton4");
    QORButton4->SetParent(this);
    QORButton4->SetBounds(136, 128, 49, 18);
    QORButton4->SetHint("Einstellungen / Farben merken...");
    QORButton4->SetCaption("7");
    QORButton4->SetCaptionPosition(tp_right);
    ApplyKitButtonLook(QORButton4);
    // The symbol face: "7" is its small downward triangle.
    QORButton4->Font()->SetName("Marlett");
    QORButton4->Font()->SetHeight(-16);
    QORButton4->SetMargin(2);
    {
        TBitmap glyph;
        LoadPicture(&glyph, "settings.bmp");
        QORButton4->SetGlyph(&glyph);
    }
    QORButton4->SetDown(false);
    QORButton4->SetNormalFlat(true);
    QORButton4->SetPopupMenu(PopupMenu1);

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
}
