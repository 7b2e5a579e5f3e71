// Input as a user gives it: mouse and keys go to the top-level window, as the display
// delivers them, and the platform passes them on to the window under the pointer (or
// the one that holds the mouse). So the tests go through what lies between the window
// and a control: enter and leave, the capture of a pressed button, popup menus and their
// own loops. (An event handed straight to a control skips all of that.) Each call
// returns once the program has handled what it gave.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "Menus.h"
#include "PixelBuffer.h"

namespace WindowInput {

// The pointer moves to (x, y) of the control, in its coordinates; the buttons held
// stay held.
void MoveTo(TControl* c, int x, int y);
// The pointer moves to a point of the control's top-level window, in that window's
// client coordinates; it may lie outside the window.
void MoveInWindow(TControl* c, TPoint p);
void Press(TControl* c, int x, int y, TMouseButton b = mbLeft);
void Release(TControl* c, int x, int y, TMouseButton b = mbLeft);
void ReleaseInWindow(TControl* c, TPoint p, TMouseButton b = mbLeft);
void Click(TControl* c, int x, int y, TMouseButton b = mbLeft);

// What the display tells a window when another window comes under the pointer (a
// popup menu that opens at the pointer, say): the pointer has left it.
void PointerCoveredOver(TControl* c);

// A key pressed and released while `c` has the focus (a form, or a control with a
// window of its own), with the modifiers in `shift` held; `repeat`: the press is a
// repeat of a key held down. The key goes to the control's window as the keyboard
// delivers it.
void PressKey(TControl* c, vcl::WORD key, TShiftState shift = {}, bool repeat = false);
void ReleaseKey(TControl* c, vcl::WORD key, TShiftState shift = {});

// The pointer rests at (x, y) of the control for as long as the platform waits before
// it shows a hint: the text of the hint that shows then, its lines joined with "\n";
// empty where none shows.
std::string HintAfterRest(TControl* c, int x, int y);

// The user closes the form's window with its close box.
void CloseWindow(TForm* f);

// While it lives, every key press that reaches the control's own window is taken
// there, as by a control that handles every key it gets, and counted.
class KeyTaker {
public:
    explicit KeyTaker(TControl* c);
    ~KeyTaker();
    KeyTaker(const KeyTaker&) = delete;
    KeyTaker& operator=(const KeyTaker&) = delete;
    int Presses() const;

private:
    struct State;
    State* FState;
};

// ---------------------------------------------------------------- popup menus

// What a popup menu shows, read from the platform's own menu.
struct TMenuView {
    struct Item {
        TRect Rect;  // in the picture, design pixels
        bool Line;
    };
    std::vector<Item> Items;  // as the menu shows them: a line it leaves out is not there
    int Width = 0;            // the width the menu asks for, design pixels
    TPixelBuffer Picture;     // what the menu shows (where asked), n pixels a design pixel
    int Scale = 1;
    TColor At(int x, int y) const;  // a design pixel of the picture (its top-left device pixel)
    // The colour of a design pixel of item i, in the item's own coordinates.
    TColor ItemAt(int i, int x, int y) const { return At(Items[size_t(i)].Rect.Left + x, Items[size_t(i)].Rect.Top + y); }
};

// The popup menu that is open now (from inside WhenOpened), or nothing.
std::optional<TMenuView> OpenMenu(bool withPicture = false);
// A popup menu as the platform lays it out and draws it, with item `selected` under the
// pointer (-1: none), on a screen scaled by n.
TMenuView ViewOfMenu(TPopupMenu& menu, int selected = -1, int scale = 1);
// The pointer moves over item `index` of the open menu; a click there chooses it.
void MoveOverMenuItem(int index);
void ClickMenuItem(int index);
// The pointer moves, while the menu is open, to (x, y) of the open menu or of a control.
void MoveInMenu(int x, int y);
void MoveToControlUnderMenu(TControl* c, int x, int y);
// Closes the open menu without a choice.
void CloseMenu();

// ---------------------------------------------------------------- modal dialogs

// The open modal dialog (a prompt, a message box, the colour dialog) closes the way its
// OK button closes it, or the way its cancel closes it.
void AcceptDialog();
void CancelDialog();

// Runs `f` once the loop that the next call opens (a popup menu, a modal dialog) is
// running, polling for it; fails the test if nothing opens. Whatever `f` leaves open
// is closed a few seconds later, with a failure, so that no test hangs.
void WhenOpened(std::function<void()> f);

// From inside WhenOpened: lets the program run on for `milliseconds` with what is open,
// then runs `f`. (Call it last: it may return before `f` has run.)
void Later(int milliseconds, std::function<void()> f);

}  // namespace WindowInput
