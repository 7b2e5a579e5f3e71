// The form of the main window: every component with its designed properties, in the
// order in which the designer creates them.
#include "Main.h"
#include "Resources.h"

using namespace vcl;

// Builds the whole window in the constructor: first the form's own properties, then each component
// with the form as owner, its properties and its event handlers. The readout labels come from the
// kLabels table, whose member pointers say which field receives each new label, and the menu items
// from a local helper. The handlers are lambdas that pass each event on to a TForm1 method. The
// colours and captions set here are starting values, which FormCreate later replaces for the
// colour readouts and the swatch through ShowColor.
TForm1* Form1 = nullptr;

namespace {

// The swatch's designed colour is the shape's default as its property reads it back:
// clBtnFace without the system flag. Assigned so, it is the plain colour $00000F, not
// the button face.
constexpr TColor kSwatchDesignedColor = clBtnFace & 0x00FFFFFF;
// Stops the build if the masked value ever differs from the plain colour described above.
static_assert(kSwatchDesignedColor == 15);

// The name must be that of a built-in picture: for an unknown one Resource gives null data, which
// goes to the bitmap unchecked.
void LoadPicture(TBitmap* target, const char* name)
{
    const TResource r = Resource(name);
    target->LoadFromMemory(r.Data, r.Size);
}

void ApplyWindowFont(TFont* f)
{
    // A negative height measures the characters without their internal leading: 8 points at 96 dpi
    // are 8 * 96 / 72, rounded to 11 pixels.
    f->SetCharset(DEFAULT_CHARSET);
    f->SetColor(clWindowText);
    f->SetHeight(-11);
    f->SetName("MS Sans Serif");
    f->SetStyle({});
}

TLabel* NewLabel(TForm1* form, const char* name, int left, int top, int width, int height, const char* caption,
                 TAlignment alignment)
{
    // The form is both owner, which frees the label, and parent, which shows it; callers keep the
    // returned pointer without deleting it.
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
    // The font is part of the shared look, so a button that wants another face has to set it after
    // this call, as QORButton4 does.
    b->Font()->SetName("MS Sans Serif");
    b->Font()->SetHeight(-11);
    b->SetShowHint(true);
}

// One row of the readout grid. The height is missing because the constructor gives every row 18
// pixels.
struct LabelDesign {
    // A pointer to the form's member, not to a label: it is valid before the label exists, and the
    // constructor writes the new label through it.
    TQORLabel* TForm1::*Field;
    const char* Name;
    int Left, Top, Width;
    TLtype Look;
    const char* Caption;
    bool Bold;
    TColor Color;
    bool ShowHint;
    const char* Hint;
    // Set for the labels that react to a click; it changes just the cursor, so a new clickable row
    // also needs its OnClick in the constructor.
    bool HandCursor;
};

constexpr const char* kCopyHint = "Klick\r\n= Text in die Zwischenablage";
constexpr const char* kEditHint = "Klicken um Wert zu ändern";

// The readout grid: rows at top 2, 23, ... 128, each 18 high; titles at left 188, values
// at 251 and 289.
const LabelDesign kLabels[] = {
    {&TForm1::QORLabel9, "QORLabel9", 188, 2, 60, ltnormal, "R", true, clRed, true, "", false},
    {&TForm1::QORLabel10, "QORLabel10", 188, 23, 60, ltnormal, "G", true, clGreen, true, "", false},
    {&TForm1::QORLabel13, "QORLabel13", 188, 44, 60, ltnormal, "B", true, clBlue, true, "", false},
    {&TForm1::QORLabel1, "QORLabel1", 188, 65, 60, ltnormal, "[dez]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel2, "QORLabel2", 188, 86, 60, ltnormal, "[hex]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel5, "QORLabel5", 188, 107, 60, ltnormal, "[Delphi]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel7, "QORLabel7", 188, 128, 60, ltnormal, "[HTML]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel11, "QORLabel11", 251, 2, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel14, "QORLabel14", 251, 23, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel17, "QORLabel17", 251, 44, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel15, "QORLabel15", 289, 2, 35, ltnormal, "$FF", true, clWindowText, true, kEditHint, true},
    {&TForm1::QORLabel12, "QORLabel12", 289, 23, 35, ltnormal, "$FF", true, clWindowText, true, kEditHint, true},
    {&TForm1::QORLabel16, "QORLabel16", 289, 44, 35, ltnormal, "$FF", true, clWindowText, true, kEditHint, true},
    {&TForm1::QORLabel3, "QORLabel3", 251, 65, 73, ltglow, "65535", true, clWindowText, true, kCopyHint, true},
    {&TForm1::QORLabel4, "QORLabel4", 251, 86, 73, ltglow, "$FFFFFF", true, clWindowText, true, kCopyHint, true},
    {&TForm1::QORLabel6, "QORLabel6", 251, 107, 73, ltglow, "$00FFFFFF", true, clWindowText, true, kCopyHint, true},
    {&TForm1::QORLabel8, "QORLabel8", 251, 128, 73, ltglow, "#FFFFFF", true, clWindowText, true, kCopyHint, true},
};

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
    // Lets FormKeyDown see Space whichever control has the focus. It leaves the key unconsumed, so
    // the focused control receives it too.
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
    // Lies one pixel inside the bevel on each side: the bevel spans 2 to 133 across, the paint box
    // 3 to 132. PaintBox1Paint draws into FViewRect, which is 128 by 128.
    PaintBox1->SetBounds(3, 4, 129, 129);
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };

    TrackBar1 = new TTrackBar(this);
    TrackBar1->SetName("TrackBar1");
    TrackBar1->SetParent(this);
    TrackBar1->SetBounds(2, 134, 132, 14);
    // The position is a divisor in PaintBox1Paint, so it must never reach 0. At 1 the view reads 2
    // * (64 + 1) = 130 screen pixels across at 96 dpi, at 10 it reads 2 * (6 + 1) = 14.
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
    // Attached after the position is set and not before: TrackBar1Change writes to LabelZ, which
    // does not exist yet at this point.
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };

    Label1 = NewLabel(this, "Label1", 141, 31, 8, 13, "x:", taLeftJustify);
    LabelX = NewLabel(this, "LabelX", 156, 31, 24, 13, "1280", taRightJustify);
    Label3 = NewLabel(this, "Label3", 141, 49, 8, 13, "y:", taLeftJustify);
    LabelY = NewLabel(this, "LabelY", 156, 49, 24, 13, "1024", taRightJustify);
    Label2 = NewLabel(this, "Label2", 141, 68, 8, 13, "z:", taLeftJustify);
    // Has to match the starting position of TrackBar1, since no change event writes this first
    // caption. Like LabelX and LabelY it ends at x = 180 (169 + 11, 156 + 24), which lines up the
    // right-justified values.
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
        // The bitmap is destroyed at the end of this block, so SetGlyph has to be done with it
        // when it returns.
        TBitmap glyph;
        LoadPicture(&glyph, "lupe.bmp");
        QORButton3->SetGlyph(&glyph);
    }
    // The pressed state is the magnifier's switch: QORButton3Click copies it to FActive, while
    // PaintBox1Paint and FormKeyDown read it directly.
    QORButton3->SetDown(true);
    QORButton3->SetNormalFlat(false);
    QORButton3->OnClick = [this](TObject* s) { QORButton3Click(s); };

    for (const LabelDesign& d : kLabels) {
        auto* l = new TQORLabel(this);
        // The label fields have no initial value, so a QORLabel without a row in kLabels would be
        // left as an indeterminate pointer. The handlers below and ShowColor use these fields, so
        // this loop has to run first.
        this->*d.Field = l;
        l->SetName(d.Name);
        l->SetParent(this);
        l->SetBounds(d.Left, d.Top, d.Width, 18);
        if (d.HandCursor) l->SetCursor(crHandPoint);
        l->SetHint(d.Hint);
        l->SetLabelTyp(d.Look);
        l->SetLabelLayout(lycenter);
        l->SetLabelBevel(bflowered);
        l->SetColor(clNone);
        l->SetColorHoover(clSilver);
        l->SetColorGlow(12648447);
        l->SetColorSingleBorder(clBtnShadow);
        l->Font()->SetCharset(DEFAULT_CHARSET);
        l->Font()->SetColor(d.Color);
        l->Font()->SetHeight(-11);
        l->Font()->SetName("MS Sans Serif");
        l->Font()->SetStyle(d.Bold ? TFontStyles{fsBold} : TFontStyles{});
        l->SetCaption(d.Caption);
        l->SetShowHint(d.ShowHint);
    }
    // One handler serves the four long readouts because it copies the caption of whichever label
    // sent the click.
    for (TQORLabel* copy : {QORLabel3, QORLabel4, QORLabel6, QORLabel8})
        copy->OnClick = [this](TObject* s) { QORLabel3Click(s); };
    // The channel editors need a handler each: every one passes EditChannel its own title, channel
    // number and pair of other readouts.
    QORLabel15->OnClick = [this](TObject* s) { QORLabel15Click(s); };
    QORLabel12->OnClick = [this](TObject* s) { QORLabel12Click(s); };
    QORLabel16->OnClick = [this](TObject* s) { QORLabel16Click(s); };

    QORShape1 = new TQORShape(this);
    QORShape1->SetName("QORShape1");
    QORShape1->SetParent(this);
    QORShape1->SetBounds(136, 86, 49, 39);
    QORShape1->SetHint("Ruft den WIndows-Color-Dialog auf");
    QORShape1->SetKeineFarbe(false);
    QORShape1->SetBrushFarbe(kSwatchDesignedColor);
    // The swatch is a second way into the colour dialog; its handler calls the one of QORButton1.
    QORShape1->OnClick = [this](TObject* s) { QORShape1Click(s); };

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
    QORButton1->OnClick = [this](TObject* s) { QORButton1Click(s); };

    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->SetName("ColorDialog1");
    ColorDialog1->SetColor(clWhite);
    // Fills every custom slot with a line such as "ColorC=FFFFFFFF" for i = 2. The cast to char is
    // needed to append a letter, as 'A' + i is an int.
    for (int i = 0; i < TColorDialog::CustomColorCount; ++i)
        ColorDialog1->CustomColors()->Add(std::string("Color") + char('A' + i) + "=FFFFFFFF");
    ColorDialog1->SetOptions({cdFullOpen, cdPreventFullOpen, cdAnyColor});
    ColorDialog1->SetCtl3D(true);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    PopupMenu1->SetOwnerDraw(true);
    // Automatic hotkeys would insert "&" into the captions, and Farbehinzufgen1DrawItem passes a
    // caption straight to TextOut, which would show it.
    PopupMenu1->SetAutoHotkeys(maManual);
    PopupMenu1->SetAutoLineReduction(maManual);
    PopupMenu1->SetTrackButton(tbLeftButton);

    // Takes the field by reference and fills it before the item joins the menu. The order of the
    // calls is the order of the items on screen.
    auto addItem = [this](TMenuItem*& field, const char* name, const char* caption, int group, bool drawn) {
        field = new TMenuItem(this);
        field->SetName(name);
        field->SetCaption(caption);
        field->SetGroupIndex(group);
        // Left off for the separators and Info1, for which Farbehinzufgen1DrawItem has no picture
        // and would return before drawing the caption.
        if (drawn) {
            field->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { Farbehinzufgen1MeasureItem(s, c, w, h); };
            field->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool sel) { Farbehinzufgen1DrawItem(s, c, r, sel); };
        }
        PopupMenu1->Items()->Add(field);
    };
    addItem(Farbehinzufgen1, "Farbehinzufgen1", "aktuelle Farbe hinzufügen...", 0, true);
    Farbehinzufgen1->OnClick = [this](TObject* s) { Farbehinzufgen1Click(s); };
    addItem(N1, "N1", "-", 0, false);
    // Addresses of the fields, because the items do not exist yet; ColorItems would just copy the
    // unset pointers. The order must be the one ColorItems uses, or the numbered captions and the
    // list entries would no longer agree.
    TMenuItem** colorItems[8] = {&N11, &N21, &N31, &N41, &N51, &N61, &N71, &N81};
    for (int i = 0; i < 8; ++i) {
        // For i = 0 this gives the name "N11" and the caption "1:", for i = 7 "N81" and "8:". The
        // captions stand until UpdateColorItems puts the colours' names there.
        const std::string name = "N" + std::to_string(i + 1) + "1", caption = std::to_string(i + 1) + ":";
        addItem(*colorItems[i], name.c_str(), caption.c_str(), 0, true);
        (*colorItems[i])->OnClick = [this](TObject* s) { N81Click(s); };
    }
    addItem(N2, "N2", "-", 0, false);
    addItem(PermanentLupe1, "PermanentLupe1", "PermanentLupe ( ! )", 88, true);
    // The click flips the check mark, which ApplicationDeactivate reads to decide whether the view
    // goes on when the program loses the focus.
    PermanentLupe1->OnClick = [this](TObject* s) { PermanentLupe1Click(s); };
    addItem(Info1, "Info1", "Info", 88, false);
    Info1->OnClick = [this](TObject* s) { Info1Click(s); };

    QORButton4 = new TQORButton(this);
    QORButton4->SetName("QORButton4");
    QORButton4->SetParent(this);
    QORButton4->SetBounds(136, 128, 49, 18);
    QORButton4->SetHint("Einstellungen / Farben merken...");
    QORButton4->SetCaption("7");
    QORButton4->SetCaptionPosition(tp_right);
    // Must come before the font lines that follow: it sets the face and height as well and would
    // turn the triangle back into a "7".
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
    // This button has no OnClick; the attached menu is its whole function.
    QORButton4->SetPopupMenu(PopupMenu1);

    // The form's events come last, when every component exists: FormCreate already writes to the
    // readouts and the swatch through ShowColor.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}
