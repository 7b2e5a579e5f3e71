// The track bar: the position stays in its range, and OnChange fires for every change
// made by code and for every scroll action of the user, also one that ends where it
// started.
#include <gtest/gtest.h>

#include "ComCtrls.h"
#include "Forms.h"
#include "TestSupport.h"
#include "WindowInput.h"

using namespace vcl;

namespace {

struct TrackBarTest : ::testing::Test {
    TForm form{nullptr};
    TTrackBar* bar = nullptr;
    std::vector<int> changes;  // the position each OnChange saw

    void SetUp() override
    {
        form.SetBounds(0, 0, 200, 100);
        bar = new TTrackBar(&form);
        bar->SetParent(&form);
        bar->SetBounds(0, 0, 132, 14);
        bar->SetMin(1);
        bar->SetMax(10);
        bar->SetPosition(4);
        bar->OnChange = [this](TObject*) { changes.push_back(bar->Position()); };
        form.Show();
        Application->ProcessMessages();
    }
};

TEST_F(TrackBarTest, CodeChangesFireOnlyWhenThePositionChangesAndStayInRange)
{
    bar->SetPosition(4);
    bar->SetPosition(7);
    bar->SetPosition(25);
    bar->SetPosition(0);
    EXPECT_EQ(changes, (std::vector<int>{7, 10, 1}));
}

TEST_F(TrackBarTest, TheEndOfEveryUserActionFiresEvenWithoutAChange)
{
    // A press and release on the thumb moves nothing, and still ends a scroll action.
    const int thumbX = 132 * 3 / 9;
    WindowInput::MoveTo(bar, thumbX, 7);
    WindowInput::Press(bar, thumbX, 7);
    WindowInput::Release(bar, thumbX, 7);
    EXPECT_EQ(changes, (std::vector<int>{4}));
    WindowInput::PressKey(bar, VK_RIGHT);
    WindowInput::ReleaseKey(bar, VK_RIGHT);
    EXPECT_EQ(changes, (std::vector<int>{4, 5, 5}));  // the step, then the end of the action
}

TEST(Hints, AControlsHintShowsItsLinesWhereShowHintIsSet)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    TTrackBar bar(&form);
    bar.SetParent(&form);
    bar.SetBounds(0, 0, 50, 14);
    form.Show();
    Application->ProcessMessages();
    bar.SetHint("Erste Zeile\r\nZweite Zeile");
    EXPECT_EQ(WindowInput::HintAfterRest(&bar, 5, 5), "");  // ShowHint not set: no hint
    bar.SetShowHint(true);
    EXPECT_EQ(WindowInput::HintAfterRest(&bar, 6, 5), "Erste Zeile\nZweite Zeile");
}

}  // namespace
