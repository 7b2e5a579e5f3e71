// The window on an X server of 16 bits a pixel (VNC servers often run at that depth): the
// toolkit paints into a 16-bit back buffer there, and the window must look as it looks at
// 24 bits, in the fewer colours of the device.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdlib>

#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "qt/QtWindow.h"

namespace {

using ShallowDisplay = MainWindowTest;

QImage Render(QWidget* w, QImage::Format format)
{
    QImage img(w->size(), format);
    img.fill(Qt::magenta);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_RGB32);
}

TEST_F(ShallowDisplay, TheWindowsTextAtSixteenBitsIsTheTextAtTwentyFour)
{
    OpenWindow();
    // The view off: its picture is the screen's, which the two renderings need not share.
    Click(Form1->QORButton3);
    QWidget* w = WidgetOf(Form1);
    const QImage deep = Render(w, QImage::Format_RGB32).convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
    const QImage shallow = Render(w, QImage::Format_RGB16);
    ASSERT_EQ(deep.size(), shallow.size());
    int wrong = 0;
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x) {
            const QRgb a = deep.pixel(x, y), b = shallow.pixel(x, y);
            // The same colours but for the rounding of five and six bits a channel.
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
