// A form's window on Win32: what the screen shows of it is what the form painted into its
// back buffer, the client area has the form's size at the monitor's whole scale, and the
// scale is the whole factor of the monitor's dots per inch.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "TestSupport.h"
#include "WindowInput.h"
#include "win32/Win32Internal.h"

namespace {

TEST(Win32Scale, TheScaleIsTheWholeFactorOfTheDotsPerInchHalfUp)
{
    const struct {
        int dpi, scale;
    } cases[] = {{96, 1}, {120, 1}, {143, 1}, {144, 2}, {168, 2}, {192, 2}, {240, 3}, {288, 3}, {336, 4}, {0, 1}, {48, 1}};
    for (const auto& c : cases) EXPECT_EQ(WholeScale(c.dpi), c.scale) << c.dpi;
}

// A graphic control of known pixels: a red square with a white frame and a black
// diagonal, over the form's face.
class Pattern : public TGraphicControl {
public:
    explicit Pattern(TComponent* owner) : TGraphicControl(owner) {}

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(clRed);
        c->Pen()->SetColor(clWhite);
        c->Rectangle(0, 0, Width(), Height());
        c->Pen()->SetColor(clBlack);
        c->MoveTo(1, 1);
        c->LineTo(Width() - 1, Height() - 1);
    }
};

// What the screen shows of a window's client area: its pixels as the display has them.
TPixelBuffer OnScreen(HWND w)
{
    RECT client;
    GetClientRect(w, &client);
    TDibSurface s;
    TPixelBuffer out;
    if (!s.Ensure(client.right, client.bottom, 32)) return out;
    HDC dc = GetDC(w);
    BitBlt(s.Dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    GdiFlush();
    out.Reset(client.right, client.bottom, TBufferFormat::BGRX32);
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) out.SetRgb(x, y, reinterpret_cast<const uint32_t*>(s.Bits() + size_t(y) * size_t(s.Stride()))[x] & 0xFFFFFF);
    return out;
}

TEST(Win32Window, TheScreenShowsWhatTheFormPaintedIntoItsBackBuffer)
{
    TForm form(nullptr);
    form.SetColor(0x204060);
    form.SetClientWidth(120);
    form.SetClientHeight(70);
    auto* a = new Pattern(&form);
    a->SetParent(&form);
    a->SetBounds(10, 8, 40, 30);
    auto* b = new Pattern(&form);
    b->SetParent(&form);
    b->SetBounds(45, 30, 50, 33);  // over a part of the first
    form.Show();
    Application->ProcessMessages();
    HWND w = ControlWindow(&form);
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);

    RECT client;
    GetClientRect(w, &client);
    const int n = WindowScale(w);
    EXPECT_EQ(client.right, 120 * n);
    EXPECT_EQ(client.bottom, 70 * n);

    const TPixelBuffer screen = OnScreen(w);
    const TPixelBuffer painted = RenderFormScaled(&form, n);
    ASSERT_EQ(screen.Width(), painted.Width());
    ASSERT_EQ(screen.Height(), painted.Height());
    int wrong = 0;
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x) wrong += screen.Rgb(x, y) != painted.Rgb(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(PixelAt(screen, 0, 0), 0x204060);
    EXPECT_EQ(PixelAt(screen, 11 * n, 20 * n), clRed);
    EXPECT_EQ(PixelAt(screen, 45 * n, 40 * n), clWhite);  // the second one's frame, over the first

    // A repaint of a part paints only that part, with the controls' pixels again.
    b->SetVisible(false);
    Application->ProcessMessages();
    UpdateWindow(w);
    const TPixelBuffer after = OnScreen(w);
    EXPECT_EQ(PixelAt(after, 60 * n, 50 * n), 0x204060);
    EXPECT_EQ(PixelAt(after, 11 * n, 20 * n), clRed);
    EXPECT_EQ(PixelAt(after, 45 * n, 20 * n), clRed) << "the first control where the second covered it";
}

TEST(Win32Window, TheWindowHasTheStyleTheFormAsksFor)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsToolWindow);
    form.SetFormStyle(fsStayOnTop);
    form.SetBorderIcons({biSystemMenu});
    form.SetClientWidth(100);
    form.SetClientHeight(40);
    form.SetCaption("Quendrix Größe");
    form.Show();
    Application->ProcessMessages();
    HWND w = ControlWindow(&form);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE), ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    EXPECT_EQ(std::wstring(title), L"Quendrix Größe");
}

}  // namespace
