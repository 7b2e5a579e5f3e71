// The owner-drawn menu on a screen scaled by two. (On Windows a menu takes the scale of
// its monitor, which a running session cannot change; there the window's own scaled
// painting is what the tests read.)
#include <gtest/gtest.h>

#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowInput.h"

namespace {

using ScaledMenu = MainWindowTest;

TEST_F(ScaledMenu, OwnerDrawnMenuItemsAtTwoAreTheOneTimesItemsEnlarged)
{
    OpenWindow();
    const WindowInput::TMenuView one = WindowInput::ViewOfMenu(*Form1->PopupMenu1, 3, 1);
    const WindowInput::TMenuView two = WindowInput::ViewOfMenu(*Form1->PopupMenu1, 3, 2);
    ASSERT_EQ(one.Items.size(), two.Items.size());
    // The owner-drawn items: the colour items with their squares and names, the
    // selected one, and the permanent-magnifier item with its round mark. The menu's
    // frame and its plain items are the style's, which scales as the toolkit does.
    int compared = 0;
    for (size_t i = 0; i < one.Items.size(); ++i) {
        if (one.Items[i].Line || !Form1->PopupMenu1->Items()->Items(int(i))->OnDrawItem) continue;
        const TRect r = one.Items[i].Rect;
        ASSERT_EQ(two.Items[i].Rect, r);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(two.Picture.Rgb(2 * x + k % 2, 2 * y + k / 2), one.Picture.Rgb(x, y))
                        << Form1->PopupMenu1->Items()->Items(int(i))->Caption() << " " << x << "," << y;
        ++compared;
    }
    EXPECT_EQ(compared, 10);
}

}  // namespace
