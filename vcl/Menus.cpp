#include "Menus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include "Internal.h"

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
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

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(nullptr) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup) OnPopup(this);
    QMenu menu;
    TMenuItem* chosen = nullptr;
    for (int i = 0; i < FItems.Count(); ++i) {
        TMenuItem* item = FItems.Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu.addSeparator();
            continue;
        }
        // Escape ampersands so that Qt draws them instead of making access keys.
        QString text = QStr(item->Caption());
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* a = menu.addAction(text);
        a->setEnabled(item->Enabled());
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        QObject::connect(a, &QAction::triggered, [&chosen, item] { chosen = item; });
    }
    menu.exec(QPoint(x, y));
    if (!chosen) return;
    // As with the classic popup menu, the command arrives after the menu has closed.
    TMenuItem* item = chosen;
    QMetaObject::invokeMethod(qApp, [item] { Guarded([&] { item->Click(); }); }, Qt::QueuedConnection);
}
