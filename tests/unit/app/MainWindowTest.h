// The main window as the program builds it, for the tests of its behaviour. Its
// settings file lies in a folder of the test's own, so that nothing is read from or
// written beside the test program.
#pragma once

#include <gtest/gtest.h>

#include "Main.h"
#include "TestSupport.h"

class MainWindowTest : public ::testing::Test {
protected:
    // Builds Form1, whose creation reads the settings file settings.File("kestrab4.ini"),
    // and shows it unless told not to.
    void OpenWindow(bool show = true)
    {
        SettingsFileForTests = settings.File("kestrab4.ini");
        Application->CreateForm(Form1);
        if (show) {
            Form1->Show();
            Application->ProcessMessages();
        }
    }
    void CloseWindow()
    {
        if (Form1) Form1->Free();
        Form1 = nullptr;
        Application->OnIdle = nullptr;
        Application->OnActivate = nullptr;
        Application->OnDeactivate = nullptr;
    }
    void TearDown() override { CloseWindow(); }

    TempDir settings;
};
