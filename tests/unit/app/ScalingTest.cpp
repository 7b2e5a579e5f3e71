// The window on a screen scaled by a whole factor N: every design pixel is an N x N
// block, so the window painted at N is the 1x window enlarged, and the view shows N times
// the detail at the zoom its caption names.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <cmath>
#include <memory>

#include "qt/QtWindow.h"
#include "qt/QtInternal.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "qt/MenuStyle.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

// Paints a widget into an image of N device pixels per design pixel, as a window on a
// screen scaled by N is painted.
QImage RenderScaled(QWidget* w, int n, QWidget::RenderFlags flags)
{
    QImage img(w->size() * n, QImage::Format_RGB32);
    img.setDevicePixelRatio(n);
    img.fill(Qt::magenta);
    w->render(&img, QPoint(), QRegion(), flags);
    img.setDevicePixelRatio(1);
    return img;
}

// Paints a graphic control as its window paints it, into an image of the control's size
// at N device pixels per design pixel.
QImage RenderControlScaled(TControl* c, int n)
{
    const TRect r = c->BoundsInWindow();
    QImage img(QSize(r.Width(), r.Height()) * n, QImage::Format_RGB32);
    img.setDevicePixelRatio(n);
    img.fill(Qt::magenta);
    WidgetOf(c)->render(&img, QPoint(), QRegion(r.Left, r.Top, r.Width(), r.Height()), QWidget::RenderFlags());
    img.setDevicePixelRatio(1);
    return img;
}

QImage RenderWindow(int n)
{
    return RenderScaled(WidgetOf(Form1), n, QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

// The first device pixel, inside `area` of the 1x picture (all of it when empty), whose
// colour differs from the 1x pixel it enlarges; "" when there is none.
std::string FirstDifference(const QImage& one, const QImage& scaled, int n, const QRect& skip = {})
{
    if (scaled.size() != one.size() * n) return "size " + std::to_string(scaled.width()) + "x" + std::to_string(scaled.height());
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) {
            if (skip.contains(x / n, y / n)) continue;
            if (scaled.pixel(x, y) != one.pixel(x / n, y / n))
                return "device pixel " + std::to_string(x) + "," + std::to_string(y) + " of design pixel " +
                       std::to_string(x / n) + "," + std::to_string(y / n);
        }
    return "";
}

class ScalingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        screen.MovePointer(500, 400);
        OpenWindow();
        Application->SetActiveFromPlatform(true);
        Application->ProcessMessages();
    }
    QRect ViewRect() const { return {Form1->PaintBox1->Left(), Form1->PaintBox1->Top(), 128, 128}; }

    FakeScreen screen{FakeScreen::Coordinates(kScreenW, kScreenH)};
};

// Every kind of control in one picture: captions of the three label looks (glow,
// raised, plain), the kit buttons with glyphs and the pressed checkerboard, the swatch,
// the bevels' frames, the track bar and the window's face. The view shows its
// inactive picture, a line of text; its live picture is the next test's.
TEST_F(ScalingTest, TheWindowAtTwoAndThreeIsTheOneTimesWindowEnlarged)
{
    Application->SetActiveFromPlatform(false);
    Application->ProcessMessages();
    const QImage one = RenderWindow(1);
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FirstDifference(one, RenderWindow(n), n), "");
    }
    // The pressed look of the settings button and the disabled readouts as well.
    Form1->QORButton3->SetDown(false);
    Form1->QORButton3Click(Form1->QORButton3);
    Application->ProcessMessages();
    const QImage off = RenderWindow(1);
    EXPECT_EQ(FirstDifference(off, RenderWindow(2), 2), "");
}

TEST_F(ScalingTest, TheLiveViewAtTwoShowsTwiceTheDetailWithTheCrossHairTwoPixelsWide)
{
    const TPoint p{500, 400};
    for (int zoom : {4, 9}) {
        SCOPED_TRACE(zoom);
        Form1->TrackBar1->SetPosition(zoom);
        const int n = 2, h = (int(std::trunc(64.0 / zoom)) + 1) * n, side = 128 * n;
        const QImage img = RenderControlScaled(Form1->PaintBox1, n);
        EXPECT_EQ(Form1->LabelX->Caption(), "500");
        EXPECT_EQ(Form1->LabelY->Caption(), "400");
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int sx = p.X - h + (2 * x + 1) * (2 * h) / (2 * side);
                const int sy = p.Y - h + (2 * y + 1) * (2 * h) / (2 * side);
                TColor want = FakeScreen::CoordinateColor(sx, sy);
                const int dx = x / n, dy = y / n;
                const bool column = dx == 64 || (dx == 68 && dy >= 64 && dy <= 68);
                const bool row = dy == 63 || (dy == 68 && dx >= 64 && dx <= 67);
                if (column != row) want = Inverted(want);
                const QRgb got = img.pixel(x, y);
                ASSERT_EQ(RGB(qRed(got), qGreen(got), qBlue(got)), want) << x << "," << y;
            }
    }
}

TEST_F(ScalingTest, OwnerDrawnMenuItemsAtTwoAreTheOneTimesItemsEnlarged)
{
    std::unique_ptr<QMenu> menu(BuildPlatformMenu(*Form1->PopupMenu1, nullptr));
    menu->adjustSize();
    menu->setActiveAction(menu->actions().at(3));
    const QImage one = RenderScaled(menu.get(), 1, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QImage two = RenderScaled(menu.get(), 2, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The owner-drawn items: the colour items with their squares and names, the
    // selected one, and the permanent-magnifier item with its round mark. The menu's
    // frame and its plain items are the style's, which scales as the toolkit does.
    int compared = 0;
    for (int i = 0; i < menu->actions().size(); ++i) {
        QAction* a = menu->actions().at(i);
        if (a->isSeparator() || !Form1->PopupMenu1->Items()->Items(i)->OnDrawItem) continue;
        const QRect r = menu->actionGeometry(a);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(two.pixel(2 * x + k % 2, 2 * y + k / 2), one.pixel(x, y)) << a->text().toStdString() << " " << x << "," << y;
        ++compared;
    }
    EXPECT_EQ(compared, 10);
}

TEST(ScaleFactors, FactorsSetByHandAreRoundedToWholeNumbersHalfUpAndNeverBelowOne)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2", "2"},          {"1.5", "2"},          {"1.25", "1"},        {"2.5", "3"},
        {"0.5", "1"},        {"2;1", "2;1"},        {"1.5;1.25", "2;1"},  {"HDMI-1=1.5;DP-1=1", "HDMI-1=2;DP-1=1"},
        {"2;", "2;"},        {"abc", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundedScreenFactors(c.in), c.out) << c.in;
}

}  // namespace
