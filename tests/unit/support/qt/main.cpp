// The unit tests run headless on Qt's offscreen platform, with the real fonts.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstdlib>

#include "Forms.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    TApplication app(argc, argv);
    // Qt's own settings (the colour dialog's shared colours) stay out of the home folder.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
