// The sampling keys: Space picks the colour under the pointer, Ctrl+Space first puts a
// 32 x 32 picture of the screen around the pointer on the clipboard.
#include <memory>

#include "Clipbrd.h"
#include "Main.h"
#include "OSServices.h"

using namespace vcl;

void TForm1::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    if (!QORButton3->Down()) return;
    if (Key != VK_SPACE) return;
    TPoint P;
    // Without the screen and the pointer on it (the desktop has not let the program see
    // them, or no longer does) there is nothing to pick: the last picture is not the
    // screen any more, and the view says why. Where the desktop picks colours itself, its
    // picker is asked instead.
    const bool Seen = GetCursorPos(P) && DisplayStatusLine(FScreenDC).empty();
    if (!Seen && !DisplayPicksItself(FScreenDC)) return;
    if (Seen && Shift.Contains(ssCtrl)) {
        // One to one: the pointer's pixel lands at (16, 16) of the picture.
        auto snapshot = std::make_unique<TBitmap>();
        snapshot->SetWidth(32);
        snapshot->SetHeight(32);
        snapshot->SetPixelFormat(pf24bit);
        snapshot->Canvas()->CopyRect(Rect(0, 0, 32, 32), FScreenCanvas, Rect(P.X - 16, P.Y - 16, P.X + 16, P.Y + 16));
        Clipboard()->Assign(snapshot.get());
    }
    // The key is not consumed: it goes on to the focused control.
    ShowColor(FScreenCanvas->Pixels(P.X, P.Y));
}
