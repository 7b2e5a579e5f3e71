// The settings menu: add the current colour under a name, recall one of the eight
// remembered colours, switch the permanent magnifier, and the info line. The menu
// draws its items itself.
#include <algorithm>
#include <array>

#include "Dialogs.h"
#include "Main.h"

// Ties the eight remembered colours to menu items by position: item i in ColorItems stands for
// entry i of FColorList, whose string is the name and whose object value is the colour. Adding a
// colour changes the list and then the captions through UpdateColorItems. Drawing and recalling go
// the other way, from the item through ColorEntryOf to the list, so a swatch follows the list at
// its next drawing.
void TForm1::Farbehinzufgen1MeasureItem(TObject*, TCanvas*, int& Width, int& Height)
{
    Width += 20;
    Height = 20;
}

void TForm1::Farbehinzufgen1DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)
{
    const TMenuItem* item = static_cast<TMenuItem*>(Sender);
    const int entry = ColorEntryOf(item);
    const int L = ARect.Left, T = ARect.Top;
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(Selected ? clHighlight : clBtnFace);
    ACanvas->FillRect(ARect);
    ACanvas->Font()->SetColor(Selected ? clHighlightText : clMenuText);

    auto thinBlackPen = [&] {
        ACanvas->Pen()->SetStyle(psSolid);
        ACanvas->Pen()->SetColor(clBlack);
        ACanvas->Pen()->SetWidth(1);
    };
    if (item == Farbehinzufgen1) {
        thinBlackPen();
        // The white brush fills the circle, and the thin pen draws its outline before the width
        // goes to 2 for the plus sign.
        ACanvas->Brush()->SetColor(clWhite);
        ACanvas->Ellipse(L + 2, T + 2, L + 16, T + 16);
        ACanvas->Pen()->SetWidth(2);
        ACanvas->MoveTo(L + 9, T + 6);
        ACanvas->LineTo(L + 9, T + 11);
        ACanvas->MoveTo(L + 6, T + 9);
        ACanvas->LineTo(L + 11, T + 9);
    } else if (entry >= 0) {
        thinBlackPen();
        ACanvas->Brush()->SetColor(TColor(FColorList->Objects(entry)));
        ACanvas->Rectangle(L + 2, T + 2, L + 16, T + 16);
    } else if (item == PermanentLupe1) {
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
    // The brush still holds the picture's fill colour here; without bsClear the caption would get
    // a box of that colour behind it.
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->TextOut(L + 20, T + 2, item->Caption());
}

void TForm1::Farbehinzufgen1Click(TObject*)
{
    std::string name = "Farbname";
    if (!InputQuery("Frage...?", "Name der Farbe", name)) return;
    // The swatch may hold a system colour, while the list keeps plain RGB values.
    const TColor color = ColorToRGB(QORShape1->BrushFarbe());
    FColorList->InsertObject(0, name, color);
    // The insertion makes nine entries, so index 8 is the oldest. This relies on the list holding
    // eight beforehand.
    FColorList->Delete(8);
    UpdateColorItems();
}

std::array<TMenuItem*, 8> TForm1::ColorItems() const { return {N11, N21, N31, N41, N51, N61, N71, N81}; }

int TForm1::ColorEntryOf(const TObject* Item) const
{
    const std::array<TMenuItem*, 8> items = ColorItems();
    const auto found = std::find(items.begin(), items.end(), Item);
    return found == items.end() ? -1 : int(found - items.begin());
}

void TForm1::UpdateColorItems()
{
    const std::array<TMenuItem*, 8> items = ColorItems();
    for (int i = 0; i < 8; ++i) items[i]->SetCaption(FColorList->Strings(i));
}

void TForm1::N81Click(TObject* Sender)
{
    // All eight items share this handler, so Sender must be one of them: ColorEntryOf gives -1 for
    // others.
    const int entry = ColorEntryOf(Sender);
    ShowColor(TColor(FColorList->Objects(entry)));
}

void TForm1::Info1Click(TObject*) { ShowMessage("Quendrix von QOR \xe2\x80\x93 https://www.quendrix.invalid"); }
