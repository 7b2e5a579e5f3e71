// Popup menus: owner-drawn items measured and drawn by their handlers, ordinary items
// in the menu's own look, and the chosen item's click after the menu has closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "Menus.h"
#include "qt/MenuStyle.h"
#include "TestSupport.h"

namespace {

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
    std::unique_ptr<QMenu> Build()
    {
        std::unique_ptr<QMenu> m(BuildPlatformMenu(menu, nullptr));
        m->adjustSize();
        return m;
    }

    TComponent owner{nullptr};
    TPopupMenu menu{nullptr};
    TMenuItem* first = nullptr;
    TMenuItem* plain = nullptr;
    int extraWidth = 20;
    std::vector<Drawn> drawn;
};

TEST_F(MenusTest, OwnerDrawnItemIsMeasuredAndPaintedByItsHandlers)
{
    auto m = Build();
    QAction* a = m->actions().at(0);
    const QRect g = m->actionGeometry(a);
    EXPECT_EQ(g.height(), 20);
    QImage img(m->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    m->render(&img);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, (TRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1}));
    EXPECT_FALSE(drawn[0].selected);
    EXPECT_EQ(img.pixel(g.center()), qRgb(255, 0, 0));

    m->setActiveAction(a);
    m->render(&img);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(drawn[1].selected);
}

TEST_F(MenusTest, MeasureHandlerWidensTheItemFromTheFrameworksWidth)
{
    // The owner-drawn item is the widest, so the menu grows with what its handler adds.
    first->SetCaption("Ein sehr langer Eintrag");
    extraWidth = 0;
    const int plainWidth = Build()->sizeHint().width();
    extraWidth = 20;
    EXPECT_EQ(Build()->sizeHint().width(), plainWidth + 20);
}

TEST_F(MenusTest, OrdinaryItemsShowTheirCaptionWithTheAmpersandAsACharacter)
{
    auto m = Build();
    ASSERT_EQ(m->actions().size(), 3);
    EXPECT_TRUE(m->actions().at(1)->isSeparator());
    EXPECT_EQ(m->actions().at(2)->text(), QStringLiteral("A&&B"));  // Qt draws "&&" as "&"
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
    auto shownLines = [&menu](std::vector<bool>& lines) {
        std::unique_ptr<QMenu> m(BuildPlatformMenu(menu, nullptr));
        m->adjustSize();
        int shown = 0;
        lines.clear();
        for (QAction* a : m->actions()) {
            lines.push_back(a->isSeparator());
            if (a->isSeparator() && m->actionGeometry(a).height() > 0) ++shown;
        }
        return shown;
    };
    std::vector<bool> lines;
    menu.SetAutoLineReduction(maManual);
    EXPECT_EQ(shownLines(lines), 3);
    EXPECT_EQ(lines, (std::vector<bool>{true, false, true, true, false, false}));
    menu.SetAutoLineReduction(maAutomatic);
    EXPECT_EQ(shownLines(lines), 1);  // the first one goes, and one of the pair
}

TEST_F(MenusTest, TheChosenItemsClickComesAfterTheMenuHasClosed)
{
    int clicks = 0;
    plain->OnClick = [&](TObject*) { ++clicks; };
    menu.OnPopup = [](TObject*) {
        QTimer::singleShot(0, [] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(m, nullptr);
            m->actions().at(2)->trigger();
            m->close();
        });
    };
    menu.Popup(10, 10);
    EXPECT_EQ(clicks, 0);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
