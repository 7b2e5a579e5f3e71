// The colour readout: one colour in every notation the window shows, and the copy of
// a long readout to the clipboard.
#include "Clipbrd.h"
#include "Main.h"
#include "SysUtils.h"

using namespace vcl;

void TForm1::ShowColor(TColor Color)
{
    const TColor rgb = ColorToRGB(Color);
    const int red = GetRValue(rgb), green = GetGValue(rgb), blue = GetBValue(rgb);
    const std::string r = IntToHex(red, 2), g = IntToHex(green, 2), b = IntToHex(blue, 2);

    QORLabel11->SetCaption(IntToStr(red));
    QORLabel14->SetCaption(IntToStr(green));
    QORLabel17->SetCaption(IntToStr(blue));
    QORLabel15->SetCaption("$" + r);
    QORLabel12->SetCaption("$" + g);
    QORLabel16->SetCaption("$" + b);
    QORLabel4->SetCaption("$" + r + g + b);
    // The six digits in the order red, green, blue, read as one number: not the
    // Windows colour value, whose byte order is the reverse.
    QORLabel3->SetCaption(IntToStr(StrToInt(QORLabel4->Caption())));
    QORLabel6->SetCaption("$00" + b + g + r);
    QORLabel8->SetCaption("#" + r + g + b);
    // The swatch holds the colour as given, a system colour included.
    QORShape1->SetBrushFarbe(Color);
}

void TForm1::QORLabel3Click(TObject* Sender)
{
    auto* label = dynamic_cast<TQORLabel*>(Sender);
    if (!label) throw EInvalidCast("Ungültige Typumwandlung");
    Clipboard()->SetAsText(label->Caption());
}
