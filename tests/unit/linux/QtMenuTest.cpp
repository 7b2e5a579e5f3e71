// What only Qt's menus need: a plain item's caption is given to Qt with its ampersand
// doubled, since Qt would take a single one for the mark of an access key.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

#include "Menus.h"
#include "qt/MenuStyle.h"

namespace {

TEST(QtMenus, OrdinaryItemsShowTheirCaptionWithTheAmpersandAsACharacter)
{
    TComponent owner(nullptr);
    TPopupMenu menu(nullptr);
    menu.SetOwnerDraw(true);
    for (const char* caption : {"Eins", "-", "A&B"}) {
        auto* item = new TMenuItem(&owner);
        item->SetCaption(caption);
        menu.Items()->Add(item);
    }
    menu.Items()->Items(0)->OnDrawItem = [](TObject*, TCanvas*, const TRect&, bool) {};
    std::unique_ptr<QMenu> m(BuildPlatformMenu(menu, nullptr));
    ASSERT_EQ(m->actions().size(), 3);
    EXPECT_TRUE(m->actions().at(1)->isSeparator());
    EXPECT_EQ(m->actions().at(2)->text(), QStringLiteral("A&&B"));  // Qt draws "&&" as "&"
}

}  // namespace
