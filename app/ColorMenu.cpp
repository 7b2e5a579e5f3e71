// The settings menu: add the current colour under a name, recall one of the eight
// remembered colours, switch the permanent magnifier, and the info line. The menu
// draws its items itself.
#include "Dialogs.h"
#include "Main.h"

// Draws the window's popup menu and carries out the clicks on its colour items. Measuring reserves
// room for a small picture left of the text, and drawing picks that picture from the item's place
// in the menu. Adding and recalling a colour both work on FColorList, whose entry i belongs to
// menu item i + 2, while the current colour itself lives in the swatch.
void TForm1::Farbehinzufgen1MeasureItem(TObject*, TCanvas*, int& Width, int& Height)
{
    Width += 20;
    Height = 20;
}

void TForm1::Farbehinzufgen1DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)
{
    const int index = static_cast<TMenuItem*>(Sender)->MenuIndex();
    const int L = ARect.Left, T = ARect.Top;
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(Selected ? clHighlight : clBtnFace);
    ACanvas->FillRect(ARect);
    ACanvas->Font()->SetColor(Selected ? clHighlightText : clMenuText);

    // The width goes back to 1 here because the strokes further down leave the canvas pen at 2.
    auto thinBlackPen = [&] {
        ACanvas->Pen()->SetStyle(psSolid);
        ACanvas->Pen()->SetColor(clBlack);
        ACanvas->Pen()->SetWidth(1);
    };
    if (index == 0) {
        thinBlackPen();
        ACanvas->Brush()->SetColor(clWhite);
        ACanvas->Ellipse(L + 2, T + 2, L + 16, T + 16);
        ACanvas->Pen()->SetWidth(2);
        ACanvas->MoveTo(L + 9, T + 6);
        ACanvas->LineTo(L + 9, T + 11);
        ACanvas->MoveTo(L + 6, T + 9);
        ACanvas->LineTo(L + 11, T + 9);
    } else if (index >= 2 && index <= 9) {
        thinBlackPen();
        ACanvas->Brush()->SetColor(TColor(FColorList->Objects(index - 2)));
        ACanvas->Rectangle(L + 2, T + 2, L + 16, T + 16);
    } else if (index == 11) {
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(clWhite);
        thinBlackPen();
        ACanvas->Ellipse(L + 2, T + 2, L + 16, T + 16);
        ACanvas->Pen()->SetWidth(2);
        if (PermanentLupe1->Checked()) {
            // The long stroke leaves the circle and ends at the item's top edge.
            ACanvas->MoveTo(L + 6, T + 9);
            ACanvas->LineTo(L + 9, T + 14);
            ACanvas->LineTo(L + 19, T);
        }
    } else {
        return;
    }
    // With the brush left solid, the text would get a box in the picture's colour behind it.
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->TextOut(L + 20, T + 2, PopupMenu1->Items()->Items(index)->Caption());
}

void TForm1::Farbehinzufgen1Click(TObject*)
{
    std::string name = "Farbname";
    if (!InputQuery("Frage...?", "Name der Farbe", name)) return;
    // The swatch may hold a system colour, so its plain RGB value is what gets remembered.
    const TColor color = ColorToRGB(QORShape1->BrushFarbe());
    FColorList->InsertObject(0, name, color);
    // Inserting first makes nine entries, so index 8 is the one pushed out; a list of eight has no
    // index 8 to delete.
    FColorList->Delete(8);
    UpdateColorItems();
}

void TForm1::UpdateColorItems()
{
    for (int i = 0; i < 8; ++i) PopupMenu1->Items()->Items(i + 2)->SetCaption(FColorList->Strings(i));
}

void TForm1::N81Click(TObject* Sender)
{
    const int entry = static_cast<TMenuItem*>(Sender)->MenuIndex() - 2;
    ShowColor(TColor(FColorList->Objects(entry)));
}

void TForm1::Info1Click(TObject*) { ShowMessage("Quendrix von QOR \xe2\x80\x93 https://www.quendrix.invalid"); }
