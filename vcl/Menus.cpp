/*
 * Links menu items into a tree of non-owning pointers and turns a choice in a popup menu into a
 * deferred click. Add and Remove change FParent and FItems together, and the destructor clears
 * both directions. Popup runs OnPopup before the platform shows the menu, then posts the click to
 * the message loop.
 */
#include "Menus.h"

#include <algorithm>

#include "Forms.h"
#include "Internal.h"
#include "Platform.h"

using namespace vcl;

// ---------------------------------------------------------------- items

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    // The children live on without a parent; otherwise their own destructors would call Remove on
    // this destroyed item.
    for (TMenuItem* i : FItems) i->FParent = nullptr;
    if (FParent) FParent->Remove(this);
}

int TMenuItem::MenuIndex() const
{
    if (!FParent) return -1;
    auto it = std::find(FParent->FItems.begin(), FParent->FItems.end(), this);
    return int(it - FParent->FItems.begin());
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item->FParent == this) return;
    if (item->FParent) item->FParent->Remove(item);
    item->FParent = this;
    FItems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    (*it)->FParent = nullptr;
    FItems.erase(it);
}

void TMenuItem::Click()
{
    if (FEnabled && OnClick) OnClick(this);
}

// ---------------------------------------------------------------- popup menu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(nullptr)
{
    HDC dc = FItemCanvas.Handle();
    dc->kind = TDeviceContext::Window;
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup) OnPopup(this);
    TMenuItem* chosen = PlatformPopupMenu(*this, {x, y});
    if (!chosen) return;
    // As with the classic popup menu, the command arrives after the menu has closed.
    Platform().Loop().Post([chosen, alive = chosen->Alive()] {
        // The item may be destroyed between the menu's closing and this call, so its liveness is
        // checked first.
        if (alive.Holds()) chosen->Click();
    });
}
