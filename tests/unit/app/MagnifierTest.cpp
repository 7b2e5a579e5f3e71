// The main window's magnifier: the three pictures of the view, the zoom geometry, the
// switch, the readouts and the idle-driven live view.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

class MagnifierTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        screen.MovePointer(500, 400);
        OpenWindow();
        // Showing may activate the application already; every test starts inactive.
        Deactivate();
    }
    void Activate() { Application->SetActiveFromPlatform(true); }
    void Deactivate() { Application->SetActiveFromPlatform(false); }
    // The view as its paint handler draws it, on white, so that unpainted pixels show.
    TBitmap& View()
    {
        RenderControl(Form1->PaintBox1, &view, clWhite);
        return view;
    }
    int PaintsOf(const std::function<void()>& f)
    {
        int paints = 0;
        auto original = Form1->PaintBox1->OnPaint;
        Form1->PaintBox1->OnPaint = [&](TObject* s) {
            ++paints;
            original(s);
        };
        Application->ProcessMessages();
        paints = 0;
        f();
        Form1->PaintBox1->OnPaint = original;
        return paints;
    }

    FakeScreen screen{FakeScreen::Coordinates(kScreenW, kScreenH)};
    TBitmap view;
};

// The screen pixel that view pixel (x, y) shows with the pointer at p and half-width h:
// the centre of each view pixel samples the source square.
TColor Expected(TPoint p, int h, int x, int y)
{
    const int sx = p.X - h + (2 * x + 1) * (2 * h) / 256;
    const int sy = p.Y - h + (2 * y + 1) * (2 * h) / 256;
    if (sx < 0 || sy < 0 || sx >= kScreenW || sy >= kScreenH) return clBlack;
    return FakeScreen::CoordinateColor(sx, sy);
}

bool OnCrossHair(int x, int y) { return x == 64 || y == 63 || (y == 68 && x >= 64 && x <= 67) || (x == 68 && y >= 64 && y <= 68); }

TEST_F(MagnifierTest, StartsAsDesignedWithTheDefaultsOfAFirstStart)
{
    EXPECT_EQ(Form1->Caption(), "Quendrix by QOR 06/2008");
    EXPECT_EQ(Form1->ClientWidth(), 326);
    EXPECT_EQ(Form1->ClientHeight(), 148);
    EXPECT_EQ(Form1->BorderStyle(), bsToolWindow);
    EXPECT_EQ(Form1->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(Form1->KeyPreview());
    EXPECT_TRUE(Form1->DoubleBuffered());
    EXPECT_EQ(Form1->TrackBar1->Position(), 4);
    EXPECT_EQ(Form1->LabelZ->Caption(), "4x");
    EXPECT_TRUE(Form1->QORButton3->Down());
    EXPECT_TRUE(Form1->MagnifierActive());
    EXPECT_EQ(Application->HintHidePause(), 5000);
    EXPECT_EQ(Form1->ViewRect(), Rect(0, 0, 128, 128));
    EXPECT_EQ(Form1->PaintBox1->BoundsRect(), Rect(3, 4, 132, 133));
    EXPECT_EQ(Form1->QORButton3->Glyph()->Width(), 20);
    EXPECT_FALSE(Form1->PermanentLupe1->Checked());
    EXPECT_EQ(Form1->PermanentLupe1->GroupIndex(), 88);
    // Right-justified labels keep their right edge at 180.
    EXPECT_EQ(Form1->LabelX->Left() + Form1->LabelX->Width(), 180);
    EXPECT_EQ(Form1->LabelZ->Left() + Form1->LabelZ->Width(), 180);
}

using MagnifierForm = MainWindowTest;

TEST_F(MagnifierForm, StartsAtTheTopLeftCornerOfTheScreen)
{
    OpenWindow(false);
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Top(), 0);
}

TEST_F(MagnifierTest, WithoutActivationTheViewSaysTheMagnifierIsNotActive)
{
    ASSERT_FALSE(Application->OnIdle);
    TBitmap& v = View();
    const TColor face = ColorToRGB(clBtnFace), text = ColorToRGB(clWindowText);
    int minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const TColor c = PixelAt(v, x, y);
            ASSERT_TRUE(c == face || c == text) << x << "," << y;
            if (c == text) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    // "Permanentlupe nicht aktiv" centred on x 64, its top at row 53.
    TCanvas* c = Form1->PaintBox1->Canvas();
    c->Font()->Assign(Form1->Font());
    const int w = c->TextWidth("Permanentlupe nicht aktiv");
    EXPECT_GE(minX, 64 - w / 2);
    EXPECT_LE(maxX, 64 - w / 2 + w);
    EXPECT_LE(std::abs((minX + maxX) / 2 - 64), 2);
    EXPECT_GE(minY, 53);
    EXPECT_LE(maxY, 53 + 12);
    EXPECT_EQ(PixelAt(v, 128, 5), clWhite);  // column 128 is never painted
    EXPECT_EQ(PixelAt(v, 5, 128), clWhite);
}

TEST_F(MagnifierTest, LiveViewMagnifiesTheSquareAroundThePointerUnderACrossHair)
{
    Activate();
    const TPoint p{500, 400};
    TBitmap& v = View();
    EXPECT_EQ(Form1->LabelX->Caption(), "500");
    EXPECT_EQ(Form1->LabelY->Caption(), "400");
    const int h = 17;  // zoom 4
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const TColor want = Expected(p, h, x, y);
            const bool kept = (x == 64 && y == 63) || (x == 64 && y == 68);
            const TColor shown = OnCrossHair(x, y) && !kept ? Inverted(want) : want;
            ASSERT_EQ(PixelAt(v, x, y), shown) << x << "," << y;
        }
    EXPECT_EQ(PixelAt(v, 128, 128), clWhite);
}

TEST_F(MagnifierTest, ZoomSetsTheHalfWidthOfTheSourceSquareByTruncation)
{
    Activate();
    const int halfWidth[11] = {0, 65, 33, 22, 17, 13, 11, 10, 9, 8, 7};
    for (int zoom = 1; zoom <= 10; ++zoom) {
        Form1->TrackBar1->SetPosition(zoom);
        EXPECT_EQ(Form1->LabelZ->Caption(), std::to_string(zoom) + "x");
        TBitmap& v = View();
        const int h = halfWidth[zoom];
        // The first view pixel shows the square's top-left screen pixel, the last one
        // its bottom-right pixel.
        EXPECT_EQ(PixelAt(v, 0, 0), FakeScreen::CoordinateColor(500 - h, 400 - h)) << zoom;
        EXPECT_EQ(PixelAt(v, 127, 127), FakeScreen::CoordinateColor(500 + h - 1, 400 + h - 1)) << zoom;
        EXPECT_EQ(PixelAt(v, 10, 100), Expected({500, 400}, h, 10, 100)) << zoom;
    }
    // Zoom 9 enlarges exactly eight times: each screen pixel is an 8 x 8 block.
    Form1->TrackBar1->SetPosition(9);
    TBitmap& v = View();
    EXPECT_EQ(PixelAt(v, 0, 0), PixelAt(v, 7, 7));
    EXPECT_NE(PixelAt(v, 7, 7), PixelAt(v, 8, 8));
}

TEST_F(MagnifierTest, NearTheScreenEdgeTheOutsideIsBlackAndTheReadoutsShowThePointer)
{
    Activate();
    screen.MovePointer(-3, 1020);
    TBitmap& v = View();
    EXPECT_EQ(Form1->LabelX->Caption(), "-3");
    EXPECT_EQ(Form1->LabelY->Caption(), "1020");
    EXPECT_EQ(PixelAt(v, 0, 0), clBlack);                                      // x -20: off screen
    EXPECT_EQ(PixelAt(v, 100, 10), Expected({-3, 1020}, 17, 100, 10));         // on screen
    EXPECT_EQ(PixelAt(v, 100, 120), clBlack);                                  // y beyond 1023
}

TEST_F(MagnifierTest, WhereTheScreenCannotBeReadTheViewSaysWhyAndTheReadoutsShowNoPlace)
{
    // As a desktop's portal reports it: the screen and the pointer, then no screen but
    // the pointer, then neither, then both again.
    Activate();
    const TColor face = ColorToRGB(clBtnFace), text = ColorToRGB(clWindowText);
    const struct {
        const char* line;
        bool pointer;
    } states[] = {{"", true}, {"Warte auf Freigabe ...", true}, {"Bildfreigabe beendet", false}, {"", true}};
    int moved = 0;
    for (const auto& st : states) {
        SCOPED_TRACE(st.line);
        screen.MovePointer(300 + moved, 200 + moved);
        ++moved;
        screen.SetState(st.line, st.pointer);
        TBitmap& v = View();
        for (TLabel* l : {Form1->LabelX, Form1->Label1, Form1->LabelY, Form1->Label3}) EXPECT_EQ(l->Enabled(), st.pointer);
        EXPECT_EQ(Form1->LabelX->Caption(), st.pointer ? std::to_string(300 + moved - 1) : "0");
        EXPECT_EQ(Form1->LabelY->Caption(), st.pointer ? std::to_string(200 + moved - 1) : "0");
        if (*st.line == '\0') {
            EXPECT_EQ(PixelAt(v, 10, 100), Expected({300 + moved - 1, 200 + moved - 1}, 17, 10, 100));
            EXPECT_EQ(PixelAt(v, 64, 10), Inverted(Expected({300 + moved - 1, 200 + moved - 1}, 17, 64, 10)));
            continue;
        }
        // The line alone, centred on the face: no picture, no cross-hair through it.
        TCanvas* c = Form1->PaintBox1->Canvas();
        c->Font()->Assign(Form1->Font());
        const int w = c->TextWidth(st.line), h = c->TextHeight(st.line);
        int texts = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const TColor px = PixelAt(v, x, y);
                ASSERT_TRUE(px == face || px == text) << x << "," << y;
                if (px != text) continue;
                ++texts;
                EXPECT_GE(x, (128 - w) / 2);
                EXPECT_LT(x, (128 - w) / 2 + w);
                EXPECT_GE(y, (128 - h) / 2);
                EXPECT_LT(y, (128 - h) / 2 + h);
            }
        EXPECT_GT(texts, 40);
        EXPECT_LE(w, 128) << "the line must fit the view";
    }
}

TEST_F(MagnifierTest, SwitchingOffBlanksTheViewAndZeroesAndDisablesTheReadouts)
{
    Activate();
    View();
    Click(Form1->QORButton3);
    EXPECT_FALSE(Form1->QORButton3->Down());
    EXPECT_FALSE(Form1->MagnifierActive());
    for (TLabel* l : {Form1->LabelX, Form1->Label1, Form1->LabelY, Form1->Label3}) EXPECT_FALSE(l->Enabled());
    EXPECT_TRUE(Form1->Label2->Enabled());
    EXPECT_TRUE(Form1->LabelZ->Enabled());
    EXPECT_EQ(Form1->LabelX->Caption(), "0");
    EXPECT_EQ(Form1->LabelY->Caption(), "0");
    TBitmap& v = View();
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7) ASSERT_EQ(PixelAt(v, x, y), ColorToRGB(clBtnFace));

    // The zoom still follows while the switch is off; the view stays blank.
    const int paints = PaintsOf([] { Form1->TrackBar1->SetPosition(7); });
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(Form1->LabelZ->Caption(), "7x");
    EXPECT_EQ(PixelAt(View(), 64, 64), ColorToRGB(clBtnFace));

    Click(Form1->QORButton3);
    EXPECT_TRUE(Form1->MagnifierActive());
    EXPECT_TRUE(Form1->LabelX->Enabled());
    View();
    EXPECT_EQ(Form1->LabelX->Caption(), "500");
}

TEST_F(MagnifierTest, IdleRepaintsTheViewWhileTheMagnifierRuns)
{
    Activate();
    ASSERT_TRUE(Application->OnIdle);
    bool done = true;
    const int paints = PaintsOf([&] { Application->OnIdle(Application, done); });
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(done);
    Click(Form1->QORButton3);
    done = false;
    EXPECT_EQ(PaintsOf([&] { Application->OnIdle(Application, done); }), 0);
    EXPECT_TRUE(done);
}

TEST_F(MagnifierTest, ReadoutsThatTheViewChangesArePaintedWithTheViewsNextRepaintNotInOneOfTheirOwn)
{
    Activate();
    Application->ProcessMessages();
    std::string painted;
    // The window's repaints, and those that reach the readout, with the caption each saw.
    PaintCounter paints(Form1, Form1->LabelX->BoundsInWindow(), [&] { painted = Form1->LabelX->Caption(); });
    for (int i = 1; i <= 10; ++i) {
        screen.MovePointer(500 + i, 400);
        Application->HandleMessage();
    }
    // One repaint of the window per pass of the loop, the readouts in it.
    EXPECT_LE(paints.WindowPaints(), 11) << paints.AreaPaints();
    EXPECT_GE(paints.AreaPaints(), 9);
    EXPECT_EQ(Form1->LabelX->Caption(), "510");
    // Once the view stops, the last readout still reaches the window.
    Deactivate();
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_EQ(painted, "510");
}

TEST_F(MagnifierTest, WhereTheScreenReportsChangesTheReadoutsThatAFrameChangedArePaintedWithoutAnotherFrame)
{
    screen.SetReportsChanges(true);
    Activate();
    Application->ProcessMessages();
    std::string painted;
    PaintCounter paints(Form1, Form1->LabelX->BoundsInWindow(), [&] { painted = Form1->LabelX->Caption(); });
    screen.MovePointer(523, 400);
    // One frame: the idle handler's, which the pass then waits after (for a timer here);
    // the readout reaches the window in a repaint of its own, without a frame of the view.
    LoopTimer wake(50, [] {});
    const int frames = PaintsOf([&] {
        Application->HandleMessage();
        Application->ProcessMessages();
        Application->ProcessMessages();
    });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(Form1->LabelX->Caption(), "523");
    EXPECT_EQ(painted, "523");
}

TEST_F(MagnifierTest, DeactivationStopsTheViewUnlessThePermanentMagnifierIsOn)
{
    Activate();
    View();  // a live picture: the readouts show the pointer
    Deactivate();
    EXPECT_FALSE(Application->OnIdle);
    TBitmap& v = View();
    EXPECT_EQ(PixelAt(v, 2, 2), ColorToRGB(clBtnFace));
    EXPECT_EQ(Form1->LabelX->Caption(), "500");  // the last position stays

    // The permanent magnifier keeps the idle handler through a deactivation.
    Form1->PermanentLupe1->Click();
    EXPECT_TRUE(Form1->PermanentLupe1->Checked());
    Activate();
    Deactivate();
    EXPECT_TRUE(Application->OnIdle);
    screen.MovePointer(700, 600);
    View();
    EXPECT_EQ(Form1->LabelX->Caption(), "700");
    Form1->PermanentLupe1->Click();
    EXPECT_FALSE(Form1->PermanentLupe1->Checked());
}

TEST_F(MagnifierTest, ActivationAloneDoesNotRepaintTheView)
{
    Click(Form1->QORButton3);  // magnifier off
    EXPECT_EQ(PaintsOf([this] { Activate(); }), 0);
}

TEST_F(MagnifierTest, ClosingStopsTheMagnifier)
{
    TCloseAction action = caHide;
    Form1->FormClose(Form1, action);
    EXPECT_FALSE(Form1->MagnifierActive());
    EXPECT_EQ(action, caHide);
}

}  // namespace
