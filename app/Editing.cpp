// Colour editing: the colour dialog, opened from its button or the swatch, and the three
// channel editors that change one channel as a hexadecimal value.
#include <algorithm>

#include "Dialogs.h"
#include "Main.h"
#include "SysUtils.h"

void TForm1::QORButton1Click(TObject*)
{
    // The button shows pressed while the dialog is open and is released again in every
    // case, an error included.
    struct Release {
        TQORButton* button;
        ~Release() { button->SetDown(false); }
    } release{QORButton1};
    ColorDialog1->SetColor(QORShape1->BrushFarbe());
    if (ColorDialog1->Execute()) ShowColor(ColorDialog1->Color());
}

void TForm1::QORShape1Click(TObject* Sender) { QORButton1Click(Sender); }

void TForm1::EditChannel(const char* Title, TQORLabel* Readout, TQORLabel* First, TQORLabel* Second, int Channel)
{
    std::string text = Readout->Caption();
    text.erase(std::remove(text.begin(), text.end(), '$'), text.end());
    if (!InputQuery(Title, "Wert", text)) return;
    try {
        const int value = StrToInt("$" + Trim(text)) & 0xFF;
        const int first = StrToInt(First->Caption()) & 0xFF;
        const int second = StrToInt(Second->Caption()) & 0xFF;
        int channels[3];
        channels[Channel] = value;
        channels[Channel == 0 ? 1 : 0] = first;
        channels[Channel == 2 ? 1 : 2] = second;
        ShowColor(channels[0] + channels[1] * 256 + channels[2] * 65536);
    } catch (...) {
        ShowMessage("Falsche Werte!\r\nErlaubt: 0...9, A...F (hexadezimal)");
    }
}

void TForm1::QORLabel15Click(TObject*) { EditChannel("HEX-Wert für Rot", QORLabel15, QORLabel14, QORLabel17, 0); }

void TForm1::QORLabel12Click(TObject*) { EditChannel("HEX-Wert für Grün", QORLabel12, QORLabel11, QORLabel17, 1); }

void TForm1::QORLabel16Click(TObject*) { EditChannel("HEX-Wert für Blau", QORLabel16, QORLabel11, QORLabel14, 2); }
