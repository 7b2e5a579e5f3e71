// The track bar: the position stays in its range, and OnChange fires for every change
// made by code and for every scroll action of the user, also one that ends where it
// started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include "qt/QtWindow.h"
#include "ComCtrls.h"
#include "Forms.h"
#include "TestSupport.h"

namespace {

struct TrackBarTest : ::testing::Test {
    TForm form{nullptr};
    TTrackBar* bar = nullptr;
    std::vector<int> changes;  // the position each OnChange saw

    void SetUp() override
    {
        bar = new TTrackBar(&form);
        bar->SetParent(&form);
        bar->SetBounds(0, 0, 132, 14);
        bar->SetMin(1);
        bar->SetMax(10);
        bar->SetPosition(4);
        bar->OnChange = [this](TObject*) { changes.push_back(bar->Position()); };
    }
    void Send(QEvent::Type type, int x = 5)
    {
        const QPointF p(x, 7);
        QMouseEvent e(type, p, WidgetOf(bar)->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(WidgetOf(bar), &e);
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
    Send(QEvent::MouseButtonPress, thumbX);
    Send(QEvent::MouseButtonRelease, thumbX);
    EXPECT_EQ(changes, (std::vector<int>{4}));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent rightUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(WidgetOf(bar), &right);
    QCoreApplication::sendEvent(WidgetOf(bar), &rightUp);
    EXPECT_EQ(changes, (std::vector<int>{4, 5, 5}));  // the step, then the end of the action
}

TEST(Hints, AControlsHintShowsItsLinesWhereShowHintIsSet)
{
    TForm form(nullptr);
    TTrackBar bar(&form);
    bar.SetParent(&form);
    bar.SetBounds(0, 0, 50, 14);
    form.Show();
    bar.SetHint("Erste Zeile\r\nZweite Zeile");
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), WidgetOf(&bar)->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(WidgetOf(&bar), &help);  // ShowHint not set: no hint
    EXPECT_TRUE(QToolTip::text().isEmpty());
    bar.SetShowHint(true);
    QCoreApplication::sendEvent(WidgetOf(&bar), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Erste Zeile\nZweite Zeile"));
}

}  // namespace
