// The settings menu: adding the current colour under a name, recalling a remembered
// colour, the info line, and the items it measures and draws itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "WindowInput.h"

using namespace vcl;

namespace {

// Entries A (newest) to H, each with a colour of its own.
const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
// Each step adds 0x102030: entry 0 is 0x102030, entry 1 is 0x204060 and entry 7 is 0x810180. Red
// is the low byte, so entry 0 has red 0x30, green 0x20 and blue 0x10; red and blue differ in every
// entry, which makes swapped channels show up.
int ColourOf(int entry) { return (0x102030 * (entry + 1)) & 0xFFFFFF; }

// Menu positions whose items have a measure handler: 0 adds a colour, 2 to 9 are the remembered
// colours and 11 is the tickable item. The lines at 1 and 10 and the info item at 12 are left out.
const int kOwnerDrawn[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 11};

class ColorMenuTest : public MainWindowTest {
protected:
    // Writes lines such as "0=A$102030", a name and six hex digits with '$' between them. The file
    // has to be there before OpenWindow, since the tests expect the new window to list these eight
    // entries.
    void SetUp() override
    {
        std::string ini = "[C]\r\n";
        for (int i = 0; i < 8; ++i)
            ini += std::to_string(i) + "=" + kNames[i] + "$" + IntToHex(ColourOf(i), 6) + "\r\n";
        settings.Write("kestrab4.ini", ini);
        OpenWindow(false);
    }
    static TMenuItem* Item(int i) { return Form1->PopupMenu1->Items()->Items(i); }
    static std::vector<std::string> ListNames()
    {
        std::vector<std::string> n;
        for (int i = 0; i < Form1->ColorList()->Count(); ++i) n.push_back(Form1->ColorList()->Strings(i));
        return n;
    }
    static std::vector<int> ListColours()
    {
        std::vector<int> c;
        // The colour of an entry travels in the list's object slot as a plain number, hence the
        // cast back to int.
        for (int i = 0; i < Form1->ColorList()->Count(); ++i) c.push_back(int(Form1->ColorList()->Objects(i)));
        return c;
    }
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> c;
        // Positions 2 to 9 hold the remembered colours, so entry n of the list belongs to item n +
        // 2.
        for (int i = 2; i <= 9; ++i) c.push_back(Item(i)->Caption());
        return c;
    }

    // Built with the fixture, before SetUp opens the window. Answers must be filled before the
    // click that prompts, because the click returns only after the prompt has been dealt with.
    RecordingDialogs dialogs;
};

// ---------------------------------------------------------------- add, recall, info

struct AddCase {
    const char* name;
    std::optional<std::string> typed;  // none: the prompt is cancelled
};

class ColorMenuAddTest : public ColorMenuTest, public ::testing::WithParamInterface<AddCase> {};

// The expected lists are worked out from the stored ones: typing "X" gives X, A to G and drops H,
// names and colours alike, while a cancelled prompt leaves all eight as they were. The list and
// the menu captions must agree afterwards.
TEST_P(ColorMenuAddTest, TheNewestEntryComesFirstAndTheOldestGoes)
{
    Form1->ShowColor(0x563412);
    dialogs.Answers.push_back(GetParam().typed);
    Item(0)->Click();

    EXPECT_EQ(dialogs.Calls, std::vector<std::string>{"InputQuery Frage...? | Name der Farbe | Farbname"});
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    std::vector<int> colours;
    for (int i = 0; i < 8; ++i) colours.push_back(ColourOf(i));
    // Asks whether there was an answer, not whether it has text: the Empty case holds "" and still
    // adds an entry.
    if (GetParam().typed) {
        names.insert(names.begin(), *GetParam().typed);
        names.pop_back();
        colours.insert(colours.begin(), 0x563412);
        colours.pop_back();
    }
    EXPECT_EQ(ListNames(), names);
    EXPECT_EQ(ListColours(), colours);
    EXPECT_EQ(Captions(), names);
}

// "NotTrimmed" uses '$', which also separates name and colour in the stored lines; the name must
// reach the list and the caption unchanged, with its blanks.
INSTANTIATE_TEST_SUITE_P(Names, ColorMenuAddTest,
                         ::testing::Values(AddCase{"Typed", "X"}, AddCase{"Cancelled", std::nullopt},
                                           AddCase{"Empty", ""}, AddCase{"StartTextKept", "Farbname"},
                                           AddCase{"NotTrimmed", " $ X $ "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries are not merged by name or colour. Two additions push out the two oldest, G and H, so the
// list stays eight long.
TEST_F(ColorMenuTest, AddingTheSameColourTwiceUnderOneNameGivesTwoEqualEntries)
{
    Form1->ShowColor(0x00FF00);
    dialogs.Answers = {"Grün", "Grün"};
    Item(0)->Click();
    Item(0)->Click();
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Grün", "Grün", "A", "B", "C", "D", "E", "F"}));
    EXPECT_EQ(ListColours()[0], 0x00FF00);
    EXPECT_EQ(ListColours()[1], 0x00FF00);
}

TEST_F(ColorMenuTest, AddingStoresTheSwatchsColourAsPlainRgb)
{
    Form1->ShowColor(clHighlight);  // the swatch keeps only the low three bytes
    dialogs.Answers = {"System"};
    Item(0)->Click();
    // With the high byte gone the value no longer counts as a system colour, so ColorToRGB returns
    // it as it is and both expectations hold for the same number.
    EXPECT_EQ(ListColours()[0], ColorToRGB(Form1->QORShape1->BrushFarbe()));
    EXPECT_EQ(ListColours()[0], int(clHighlight) & 0xFFFFFF);
}

// Entry 0 traced through: 0x102030 has red 48, green 32 and blue 16. The hex readouts are then
// $30, $20 and $10, the joined ones $302010 and #302010, the decimal one 3153936, and QORLabel6
// shows the bytes in the opposite order as $00102030. A recall must neither move the entry to the
// front nor open a prompt.
TEST_F(ColorMenuTest, RecallShowsTheEntrysColourInEveryReadoutAndKeepsTheOrder)
{
    for (int entry = 0; entry < 8; ++entry) {
        SCOPED_TRACE(entry);
        Item(entry + 2)->Click();
        const int c = ColourOf(entry);
        const std::string r = IntToHex(GetRValue(c), 2), g = IntToHex(GetGValue(c), 2), b = IntToHex(GetBValue(c), 2);
        EXPECT_EQ(Form1->QORShape1->BrushFarbe(), c);
        EXPECT_EQ(Form1->QORLabel11->Caption(), IntToStr(GetRValue(c)));
        EXPECT_EQ(Form1->QORLabel14->Caption(), IntToStr(GetGValue(c)));
        EXPECT_EQ(Form1->QORLabel17->Caption(), IntToStr(GetBValue(c)));
        EXPECT_EQ(Form1->QORLabel15->Caption(), "$" + r);
        EXPECT_EQ(Form1->QORLabel12->Caption(), "$" + g);
        EXPECT_EQ(Form1->QORLabel16->Caption(), "$" + b);
        EXPECT_EQ(Form1->QORLabel4->Caption(), "$" + r + g + b);
        EXPECT_EQ(Form1->QORLabel3->Caption(), IntToStr(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)));
        EXPECT_EQ(Form1->QORLabel6->Caption(), "$00" + b + g + r);
        EXPECT_EQ(Form1->QORLabel8->Caption(), "#" + r + g + b);
    }
    EXPECT_EQ(ListNames(), std::vector<std::string>(std::begin(kNames), std::end(kNames)));
    EXPECT_EQ(Captions(), std::vector<std::string>(std::begin(kNames), std::end(kNames)));
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(ColorMenuTest, InfoNamesTheMakerAndItsAddressInOneLine)
{
    Item(12)->Click();
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    const std::string& call = dialogs.Calls[0];
    // A match at position 0 means that the recorded call starts with this text; searching from 0
    // with rfind looks nowhere else.
    EXPECT_EQ(call.rfind("ShowMessage ", 0), 0u) << call;
    EXPECT_NE(call.find("QOR"), std::string::npos) << call;
    EXPECT_NE(call.find("https://"), std::string::npos) << call;
    EXPECT_EQ(call.find_first_of("\r\n"), std::string::npos) << call;
}

// ---------------------------------------------------------------- through the window

TEST_F(ColorMenuTest, ColoursNamedLikeALineAreItemsLikeAnyOtherInTheOpenMenu)
{
    // A caption of "-" is the usual way to ask a VCL menu for a separator line, so a colour with
    // that name could turn into one and no longer be selectable.
    Form1->ShowColor(0x00FF00);
    dialogs.Answers = {"-", "-"};
    Item(0)->Click();
    Item(0)->Click();
    // The shown colour is changed to black first, so that #00FF00 at the end can only come from
    // the recalled entry.
    Form1->ShowColor(0);
    Form1->Show();
    Application->ProcessMessages();

    bool seen = false;
    // Has to be set up before the click below: that click stays in the menu's loop until an item
    // is chosen, and this callback is what chooses it.
    WindowInput::WhenOpened([&] {
        const std::optional<WindowInput::TMenuView> m = WindowInput::OpenMenu();
        ASSERT_TRUE(m);
        seen = true;
        ASSERT_EQ(m->Items.size(), 13u) << "every item is shown";
        for (int i = 0; i < 13; ++i) {
            // Only positions 1 and 10 are real lines. Items 2 and 3 are captioned "-" as well and
            // must still count as items.
            const bool line = i == 1 || i == 10;
            EXPECT_EQ(m->Items[size_t(i)].Line, line) << i;
            EXPECT_GT(m->Items[size_t(i)].Rect.Height(), 0) << i << " is not shown";
        }
        EXPECT_EQ(m->Items[2].Rect.Height(), 20);
        WindowInput::ClickMenuItem(3);
    });
    WindowInput::Click(Form1->QORButton4, 10, 9);
    Application->ProcessMessages();
    // Guards against a callback that never ran or gave up at its first assertion, in which case
    // the checks inside it would have proved nothing.
    EXPECT_TRUE(seen);
    EXPECT_EQ(Form1->QORLabel8->Caption(), "#00FF00");  // the second "-", recalled
    EXPECT_EQ(Captions(), (std::vector<std::string>{"-", "-", "A", "B", "C", "D", "E", "F"}));
}

TEST_F(ColorMenuTest, TheSettingsButtonStaysPressedUnderItsMenuUntilThePointerLeavesIt)
{
    Form1->Show();
    Application->ProcessMessages();
    TQORButton* b = Form1->QORButton4;
    // Renders the button over white and samples two pixels: (2, 2) lies in the face, where the
    // pressed pattern shows, and (0, 0) is the corner of the frame. An idle button paints neither,
    // so both come out white.
    auto look = [b] {
        TBitmap bmp;
        RenderControl(b, &bmp, clWhite);
        return std::make_pair(PixelAt(bmp, 2, 2), PixelAt(bmp, 0, 0));
    };
    // Equals 0x303030, a dark grey.
    const TColor edgeShadow = 3158064;
    bool seen = false;
    WindowInput::WhenOpened([&] {
        const std::optional<WindowInput::TMenuView> m = WindowInput::OpenMenu();
        ASSERT_TRUE(m);
        seen = true;
        // The menu has come under the pointer, which has not moved: the click that
        // opened the menu is still being handled, and the button shows it pressed.
        WindowInput::PointerCoveredOver(b);
        EXPECT_TRUE(b->MouseInside());
        EXPECT_TRUE(b->MousePressed());
        EXPECT_EQ(look(), std::make_pair(TColor(0xDADADA), edgeShadow));  // pattern, sunken frame

        // A real move onto an item, unlike the bare leave event above, does take the pointer off
        // the button, and the look must follow while the menu is still open.
        WindowInput::MoveOverMenuItem(12);
        EXPECT_FALSE(b->MouseInside());
        EXPECT_EQ(look(), std::make_pair(TColor(clWhite), TColor(clWhite)));  // idle: nothing but the glyph
        WindowInput::MoveToControlUnderMenu(b, 3, 3);
        EXPECT_TRUE(b->MouseInside()) << "the pointer came back while the menu is open";
        // Five pixels above the bottom edge of the last item, so the pointer is over the menu
        // again and off the button.
        WindowInput::MoveInMenu(5, m->Items.back().Rect.Bottom - 5);
        EXPECT_FALSE(b->MouseInside());
        // Ends the menu's loop; without it the click below would not return by itself.
        WindowInput::CloseMenu();
    });
    WindowInput::Click(b, 10, 9);
    Application->ProcessMessages();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(b->MousePressed());
    EXPECT_FALSE(b->MouseInside());
    EXPECT_EQ(look(), std::make_pair(TColor(clWhite), TColor(clWhite)));
}

// ---------------------------------------------------------------- measuring

TEST_F(ColorMenuTest, MeasureMakesEveryItemTwentyHighAndTwentyWider)
{
    for (int i : kOwnerDrawn) {
        SCOPED_TRACE(i);
        // Both values go in and come back changed. The width starts at a different value for each
        // item, which shows that 20 is added and not set: item 0 goes from 37 to 57, item 11 from
        // 48 to 68. The height of 3 is replaced outright.
        int w = 37 + i, h = 3;
        Item(i)->OnMeasureItem(Item(i), Form1->PopupMenu1->ItemCanvas(), w, h);
        EXPECT_EQ(w, 57 + i);
        EXPECT_EQ(h, 20);
    }
}

TEST_F(ColorMenuTest, InTheMenuTheOwnerDrawnItemsAreTwentyHighAndTheMenuTwentyWider)
{
    const WindowInput::TMenuView m = WindowInput::ViewOfMenu(*Form1->PopupMenu1);
    ASSERT_EQ(m.Items.size(), 13u);
    for (int i : kOwnerDrawn) EXPECT_EQ(m.Items[size_t(i)].Rect.Height(), 20) << i;
    const int measured = m.Width;

    // The widest item is owner-drawn, so without the extra width the menu is exactly
    // as wide as the framework makes it.
    std::vector<TMenuMeasureItemEvent> kept;
    // The replacement handler leaves the width alone but still sets the height, so only the extra
    // width differs between the two views. The handlers are saved in the order of kOwnerDrawn,
    // which lets one index put each back on its own item.
    for (int i : kOwnerDrawn) {
        kept.push_back(Item(i)->OnMeasureItem);
        Item(i)->OnMeasureItem = [](TObject*, TCanvas*, int&, int& h) { h = 20; };
    }
    const int framework = WindowInput::ViewOfMenu(*Form1->PopupMenu1).Width;
    for (size_t k = 0; k < kept.size(); ++k) Item(kOwnerDrawn[k])->OnMeasureItem = kept[k];
    EXPECT_EQ(measured, framework + 20);
}

// ---------------------------------------------------------------- drawing

// One item of the rendered menu, in the item's own coordinates.
class ItemPicture {
public:
    ItemPicture(const WindowInput::TMenuView& view, int index) : FView(view), FIndex(index) {}
    TColor At(int x, int y) const { return FView.ItemAt(FIndex, x, y); }
    int Width() const { return FView.Items[size_t(FIndex)].Rect.Width(); }
    // The pixels of the caption's place that differ from the background.
    int Ink(TColor background) const
    {
        // Covers all 20 rows from x = 20, where the caption starts, to the right edge. Zero means
        // that no text was drawn.
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < Width(); ++x) n += At(x, y) != background;
        return n;
    }
    // Right and bottom are exclusive, as in a TRect: (14, y, 20, y + 1) looks at the six pixels 14
    // to 19 of one row.
    bool Holds(TColor c, int left, int top, int right, int bottom) const
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (At(x, y) == c) return true;
        return false;
    }

private:
    // A reference, so the view must outlive the picture, and a picture taken earlier reads the new
    // pixels once the view is rendered again.
    const WindowInput::TMenuView& FView;
    int FIndex;
};

class ColorMenuDrawTest : public ColorMenuTest {
protected:
    // Renders the menu, with the item of that index selected if one is given.
    void Render(int selected = -1) { menu = WindowInput::ViewOfMenu(*Form1->PopupMenu1, selected); }
    ItemPicture Picture(int i) const { return ItemPicture(menu, i); }
    // The background shows where nothing of the item is drawn: left of the square and
    // in the twenty pixels the measure adds at the right.
    void ExpectBackground(const ItemPicture& p, TColor c) const
    {
        for (int y = 0; y < 20; ++y) {
            EXPECT_EQ(p.At(0, y), c) << y;
            EXPECT_EQ(p.At(1, y), c) << y;
            for (int x = p.Width() - 18; x < p.Width(); ++x) ASSERT_EQ(p.At(x, y), c) << x << "," << y;
        }
        // Row 19 lies below the square, whose last row is 15.
        for (int x = 0; x < 16; ++x) EXPECT_EQ(p.At(x, 19), c) << x;
    }

    // A snapshot that Render fills and Picture reads. Render has to come first, and again after
    // each change to the items, or the old pixels are tested.
    WindowInput::TMenuView menu;
    // Pixels hold plain colours, so the system colours are resolved before they are compared.
    const TColor face = ColorToRGB(clBtnFace), text = ColorToRGB(clMenuText);
    const TColor highlight = ColorToRGB(clHighlight), highlightText = ColorToRGB(clHighlightText);
};

TEST_F(ColorMenuDrawTest, ColourItemsShowTheirColourInASquareWithABlackOutlineAndTheName)
{
    Render();
    for (int entry = 0; entry < 8; ++entry) {
        SCOPED_TRACE(entry);
        const ItemPicture p = Picture(entry + 2);
        ExpectBackground(p, face);
        // The outline runs along rows and columns 2 and 15, a box of 14 by 14 pixels, which leaves
        // 12 by 12 for the colour itself.
        for (int k = 2; k <= 15; ++k) {
            EXPECT_EQ(p.At(k, 2), clBlack) << k;
            EXPECT_EQ(p.At(k, 15), clBlack) << k;
            EXPECT_EQ(p.At(2, k), clBlack) << k;
            EXPECT_EQ(p.At(15, k), clBlack) << k;
        }
        // An assertion instead of an expectation: the first wrong pixel ends the test rather than
        // reporting up to 144 of them.
        for (int y = 3; y < 15; ++y)
            for (int x = 3; x < 15; ++x) ASSERT_EQ(p.At(x, y), ColourOf(entry)) << x << "," << y;
        // Columns 16 and 19 bound the gap between the square and the caption at 20.
        for (int y = 0; y < 20; ++y) {
            EXPECT_EQ(p.At(16, y), face) << y;
            EXPECT_EQ(p.At(19, y), face) << y;
        }
        // The caption starts at the item's left + 20, below its top + 2, in the menu's
        // text colour.
        EXPECT_TRUE(p.Holds(text, 20, 2, p.Width(), 20));
        EXPECT_FALSE(p.Holds(text, 0, 0, p.Width(), 2));
    }
}

TEST_F(ColorMenuDrawTest, AddItemShowsAPlusInAWhiteCircle)
{
    Render();
    const ItemPicture p = Picture(0);
    ExpectBackground(p, face);
    // The outline touches the middle of each side of the box from 2 to 15.
    EXPECT_EQ(p.At(8, 2), clBlack);
    EXPECT_EQ(p.At(8, 15), clBlack);
    EXPECT_EQ(p.At(2, 8), clBlack);
    EXPECT_EQ(p.At(15, 8), clBlack);
    EXPECT_EQ(p.At(2, 2), face);  // outside the circle
    // The plus: two strokes two pixels wide through the middle of the circle.
    for (int k = 6; k <= 10; ++k) {
        EXPECT_EQ(p.At(8, k), clBlack) << k;
        EXPECT_EQ(p.At(9, k), clBlack) << k;
        EXPECT_EQ(p.At(k, 8), clBlack) << k;
        EXPECT_EQ(p.At(k, 9), clBlack) << k;
    }
    // Four points inside the circle but off both strokes, which cover columns and rows 8 and 9.
    // They show that the circle is filled white and not left in the menu's face colour.
    for (auto [x, y] : {std::pair{5, 5}, {12, 5}, {5, 12}, {12, 12}}) EXPECT_EQ(p.At(x, y), clWhite) << x << "," << y;
    EXPECT_TRUE(p.Holds(text, 20, 2, p.Width(), 20));
}

TEST_F(ColorMenuDrawTest, PermanentItemShowsItsTickOnlyWhenTicked)
{
    // Counts black in the top row at x 16 to 19, right of the circle's box and left of the
    // caption, where only the tick can reach.
    auto blackAbove = [](const ItemPicture& p) {
        int n = 0;
        for (int x = 16; x < 20; ++x) n += p.At(x, 0) == clBlack;
        return n;
    };
    // Counts black in the 8 by 8 pixels in the middle of the circle, clear of its outline, so
    // anything found belongs to the tick.
    auto blackInside = [](const ItemPicture& p) {
        int n = 0;
        for (int y = 5; y <= 12; ++y)
            for (int x = 5; x <= 12; ++x) n += p.At(x, y) == clBlack;
        return n;
    };
    Render();
    const ItemPicture p = Picture(11);
    EXPECT_EQ(p.At(8, 2), clBlack);
    EXPECT_EQ(p.At(2, 8), clBlack);
    EXPECT_EQ(blackInside(p), 0);
    EXPECT_EQ(blackAbove(p), 0);
    EXPECT_TRUE(p.Holds(text, 20, 2, p.Width(), 20));

    // The click turns the tick on, but the view is a snapshot and shows it only after the second
    // Render.
    Form1->PermanentLupe1->Click();
    ASSERT_TRUE(Form1->PermanentLupe1->Checked());
    Render();
    const ItemPicture ticked = Picture(11);
    EXPECT_GT(blackInside(ticked), 10);
    // The long stroke leaves the circle and reaches the item's top edge.
    EXPECT_GT(blackAbove(ticked), 0);
    // Wants a black pixel in every one of the rows 0 to 4, so that the stroke is known to reach
    // the top without a gap.
    for (int y = 0; y <= 4; ++y) EXPECT_TRUE(ticked.Holds(clBlack, 14, y, 20, y + 1)) << y;
}

TEST_F(ColorMenuDrawTest, ASelectedItemIsHighlightedAndKeepsItsBlackOutlines)
{
    // One item of each drawn kind: the adding item, a colour and the tickable one. The neighbour
    // looked at last is 2 for item 0, 4 for item 5 and 9 for item 11, so the lines at 1 and 10 are
    // stepped over.
    for (int i : {0, 5, 11}) {
        SCOPED_TRACE(i);
        Render(i);
        const ItemPicture p = Picture(i);
        ExpectBackground(p, highlight);
        EXPECT_EQ(p.At(8, 2), clBlack);
        EXPECT_EQ(p.At(2, 8), clBlack);
        EXPECT_EQ(p.At(15, 8), clBlack);
        EXPECT_TRUE(p.Holds(highlightText, 20, 2, p.Width(), 20));
        // If the display uses one colour for both texts, this check would contradict the one
        // before it, so it is skipped.
        if (text != highlightText) {
            EXPECT_FALSE(p.Holds(text, 20, 0, p.Width(), 20));
        }
        // The neighbours stay as they are.
        ExpectBackground(Picture(i == 0 ? 2 : i - 1 == 10 ? 9 : i - 1), face);
    }
}

TEST_F(ColorMenuDrawTest, AnAmpersandIsDrawnAndAnEmptyNameShowsOnlyTheSquare)
{
    Form1->ShowColor(0x0000FF);
    // The newest entry comes first, so the empty name ends up at item 2 and "&" at item 3. Menus
    // usually take an ampersand as the mark of a shortcut letter and do not draw it, which is why
    // the ink of item 3 is counted.
    dialogs.Answers = {"&", ""};
    Form1->Farbehinzufgen1->Click();
    Form1->Farbehinzufgen1->Click();
    ASSERT_EQ(ListNames()[0], "");
    ASSERT_EQ(ListNames()[1], "&");
    Render();
    EXPECT_EQ(Picture(2).Ink(face), 0);
    EXPECT_GT(Picture(3).Ink(face), 6);
    EXPECT_TRUE(Picture(3).Holds(text, 20, 2, 40, 20));
    // 0x0000FF is red, since the low byte of a colour is its red part.
    EXPECT_EQ(Picture(2).At(8, 8), clRed);
    EXPECT_EQ(Picture(3).At(8, 8), clRed);
}

// Items of any other place get the background and nothing else, not even their text.
TEST_F(ColorMenuTest, DrawingAnItemOfAnyOtherPlaceOnlyFillsIt)
{
    for (bool selected : {false, true}) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(90, 30);
        b.Canvas()->Brush()->SetColor(clLime);
        b.Canvas()->FillRect({0, 0, 90, 30});
        // Calls the handler directly with an item it has no picture for. The rectangle is smaller
        // than the lime bitmap, so painting outside it would show: x 5 to 84 and y 4 to 23 must be
        // filled, and the border must stay lime.
        Form1->Farbehinzufgen1DrawItem(Form1->Info1, b.Canvas(), {5, 4, 85, 24}, selected);
        const TColor want = ColorToRGB(selected ? clHighlight : clBtnFace);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 90; ++x) {
                const bool inside = x >= 5 && x < 85 && y >= 4 && y < 24;
                ASSERT_EQ(PixelAt(b, x, y), inside ? want : clLime) << x << "," << y << " " << selected;
            }
    }
}

}  // namespace
