// Popup menus: owner-drawn items measured and drawn by their handlers, ordinary items
// in the menu's own look, and the chosen item's click after the menu has closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Menus.h"
#include "TestSupport.h"
#include "WindowInput.h"

namespace {

// One call of the draw handler, kept so that a test can check the rectangle and the selection
// state it received.
struct Drawn {
    TRect rect;
    bool selected;
};

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu.SetOwnerDraw(true);
        first = Add("Eins");
        first->OnMeasureItem = [this](TObject*, TCanvas*, int& w, int& h) {
            w += extraWidth;
            h = 20;
        };
        first->OnDrawItem = [this](TObject*, TCanvas* c, const TRect& r, bool selected) {
            drawn.push_back({r, selected});
            c->Brush()->SetColor(clRed);
            c->FillRect(r);
        };
        Add("-");
        plain = Add("A&B");
    }
    TMenuItem* Add(const char* caption)
    {
        auto* i = new TMenuItem(&owner);
        i->SetCaption(caption);
        menu.Items()->Add(i);
        return i;
    }
    WindowInput::TMenuView View(int selected = -1) { return WindowInput::ViewOfMenu(menu, selected); }

    TComponent owner{nullptr};
    TPopupMenu menu{nullptr};
    TMenuItem* first = nullptr;
    TMenuItem* plain = nullptr;
    int extraWidth = 20;
    std::vector<Drawn> drawn;
};

TEST_F(MenusTest, OwnerDrawnItemIsMeasuredAndPaintedByItsHandlers)
{
    const WindowInput::TMenuView v = View();
    const TRect g = v.Items.at(0).Rect;
    EXPECT_EQ(g.Height(), 20);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, g);
    EXPECT_FALSE(drawn[0].selected);
    EXPECT_EQ(v.At((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2), clRed);

    // Under the pointer it is drawn once as the selected item, the last time it is drawn
    // (a platform may draw the menu first as it opens), always in its own place.
    drawn.clear();
    const WindowInput::TMenuView selected = View(0);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(drawn.back().selected);
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.selected; }), 1);
    for (const Drawn& d : drawn) EXPECT_EQ(d.rect, selected.Items.at(0).Rect);
}

TEST_F(MenusTest, MeasureHandlerWidensTheItemFromTheFrameworksWidth)
{
    // The owner-drawn item is the widest, so the menu grows with what its handler adds.
    first->SetCaption("Ein sehr langer Eintrag");
    extraWidth = 0;
    const int plainWidth = View().Width;
    extraWidth = 20;
    EXPECT_EQ(View().Width, plainWidth + 20);
}

TEST_F(MenusTest, AnOrdinaryItemAndALineStandAmongTheOwnerDrawnOnes)
{
    const WindowInput::TMenuView v = View();
    ASSERT_EQ(v.Items.size(), 3u);
    EXPECT_FALSE(v.Items[0].Line);
    EXPECT_TRUE(v.Items[1].Line);
    EXPECT_FALSE(v.Items[2].Line);
    EXPECT_GT(v.Items[2].Rect.Height(), v.Items[1].Rect.Height());
}

TEST(Menus, LinesStayWhereTheyStandUnlessTheMenuReducesThem)
{
    // A line at the start and two in a row; "-" as the caption of an item that draws
    // itself is no line.
    TComponent owner(nullptr);
    TPopupMenu menu(nullptr);
    menu.SetOwnerDraw(true);
    for (const char* caption : {"-", "Eins", "-", "-", "-drawn", "Zwei"}) {
        auto* item = new TMenuItem(&owner);
        const bool drawn = std::string(caption) == "-drawn";
        item->SetCaption(drawn ? "-" : caption);
        if (drawn) item->OnDrawItem = [](TObject*, TCanvas*, const TRect&, bool) {};
        menu.Items()->Add(item);
    }
    // Whether each item the menu shows is a line, in the order shown.
    auto shownLines = [&menu] {
        std::vector<bool> lines;
        for (const auto& item : WindowInput::ViewOfMenu(menu).Items) lines.push_back(item.Line);
        return lines;
    };
    menu.SetAutoLineReduction(maManual);
    EXPECT_EQ(shownLines(), (std::vector<bool>{true, false, true, true, false, false}));
    menu.SetAutoLineReduction(maAutomatic);
    // The first one goes, and one of the pair.
    EXPECT_EQ(shownLines(), (std::vector<bool>{false, true, false, false}));
}

TEST_F(MenusTest, TheChosenItemsClickComesAfterTheMenuHasClosed)
{
    int clicks = 0;
    plain->OnClick = [&](TObject*) { ++clicks; };
    WindowInput::WhenOpened([] { WindowInput::ClickMenuItem(2); });
    menu.Popup(10, 10);
    EXPECT_EQ(clicks, 0);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
