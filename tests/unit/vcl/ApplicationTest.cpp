// Idle processing and activation of the application object.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ComCtrls.h"
#include "Display.h"
#include "Forms.h"
#include "TestSupport.h"
#include "WindowInput.h"

using namespace vcl;

namespace {

void Post(std::function<void()> f) { PostToLoop(std::move(f)); }

class ApplicationTest : public ::testing::Test {
protected:
    // The handlers capture locals of the test by reference and the application object lives on
    // after it, so a handler left in place would write to dead variables during the next test.
    void TearDown() override
    {
        Application->OnIdle = nullptr;
        Application->OnActivate = nullptr;
        Application->OnDeactivate = nullptr;
    }
};

TEST_F(ApplicationTest, IdleRunsOnceThePendingMessagesAreHandled)
{
    std::vector<std::string> order;
    Post([&] { order.push_back("message"); });
    Application->OnIdle = [&](TObject*, bool& done) {
        order.push_back("idle");
        done = false;
    };
    // A single pass has to do both: deliver the queued message and then call the idle handler. The
    // order vector would show it if idle came first.
    Application->HandleMessage();
    EXPECT_EQ(order, (std::vector<std::string>{"message", "idle"}));
}

TEST_F(ApplicationTest, NotDoneComesBackToIdleWithoutWaiting)
{
    int idles = 0, wakeups = 0;
    LoopTimer watchdog(5000, [&] { ++wakeups; }, true);
    Application->OnIdle = [&](TObject*, bool& done) {
        ++idles;
        done = false;
    };
    for (int i = 0; i < 200; ++i) Application->HandleMessage();
    EXPECT_EQ(idles, 200);
    EXPECT_EQ(wakeups, 0);  // no pass had to wait for a message
}

TEST_F(ApplicationTest, DoneWaitsForTheNextMessage)
{
    int idles = 0;
    bool arrived = false;
    Application->OnIdle = [&](TObject*, bool& done) {
        ++idles;
        done = true;
    };
    LoopTimer message(30, [&] { arrived = true; });
    Application->HandleMessage();
    EXPECT_TRUE(arrived);  // the pass returned only once the message had come and been handled
    EXPECT_EQ(idles, 1);
}

TEST_F(ApplicationTest, WhereTheDisplayReportsChangesAPassThatIsNotDoneWaitsAndTheReportsStopWithIt)
{
    FakeScreen screen(FakeScreen::Coordinates(64, 64));
    screen.SetReportsChanges(true);
    int idles = 0;
    bool live = true;
    Application->OnIdle = [&](TObject*, bool& done) {
        ++idles;
        done = !live;
    };
    // Not done, and the display reports its changes: the pass waits for the next event
    // (here a timer's) instead of coming back at once, and the display follows changes.
    bool arrived = false;
    {
        LoopTimer message(30, [&] { arrived = true; });
        Application->HandleMessage();
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(idles, 1);
    EXPECT_TRUE(FakeScreenFollowed());
    // Done: the display no longer reports.
    live = false;
    LoopTimer wake(10, [] {});
    Application->HandleMessage();
    EXPECT_EQ(idles, 2);
    EXPECT_FALSE(FakeScreenFollowed());
}

TEST_F(ApplicationTest, NoIdleHandlerMeansDone)
{
    bool arrived = false;
    LoopTimer message(10, [&] { arrived = true; });
    Application->HandleMessage();
    EXPECT_TRUE(arrived);
}

TEST_F(ApplicationTest, ActivationAndDeactivationFireOncePerChange)
{
    std::vector<std::string> log;
    Application->SetActiveFromPlatform(false);  // whatever earlier tests left
    Application->OnActivate = [&](TObject*) { log.push_back("on"); };
    Application->OnDeactivate = [&](TObject*) { log.push_back("off"); };
    // The second call with true repeats the current state and must add nothing, so three calls
    // leave two entries.
    Application->SetActiveFromPlatform(true);
    Application->SetActiveFromPlatform(true);
    Application->SetActiveFromPlatform(false);
    EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
    EXPECT_FALSE(Application->Active());
}

TEST_F(ApplicationTest, AnErrorInTheIdleHandlerIsReportedAndTheLoopGoesOn)
{
    ErrorRecorder errors;
    int idles = 0;
    Application->OnIdle = [&](TObject*, bool& done) {
        // Set before the throw, so the first pass has no reason to wait even though the handler
        // fails. The second pass then counts to 2 without throwing.
        done = false;
        if (++idles == 1) throw Exception("Leerlauf gescheitert");
    };
    Application->HandleMessage();
    Application->HandleMessage();
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(errors.Messages, (std::vector<std::string>{"Leerlauf gescheitert"}));
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsTheLoopAndAnErrorInOnCloseKeepsItOpen)
{
    ErrorRecorder errors;
    TForm* form = nullptr;
    // The first form made this way becomes the main form, which ties its closing to the end of the
    // loop.
    Application->CreateForm(form);
    ASSERT_EQ(Application->MainForm(), form);
    bool refuse = true;
    form->OnClose = [&](TObject*, TCloseAction&) {
        if (refuse) throw Exception("nach /x kann nicht geschrieben werden");
    };
    form->Show();
    // Closing from a queued call lets the exception from OnClose pass through the loop's own error
    // handling, not through the test body. The recorder then holds one message, and the form is
    // still showing.
    Post([&] { form->Close(); });
    Application->ProcessMessages();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(form->Showing());
    EXPECT_EQ(errors.Messages.size(), 1u);
    refuse = false;
    Post([&] { form->Close(); });
    Application->Run();  // returns once the close has ended the loop
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(form->Showing());
    form->Free();
}

// The display's server died: the main form's OnClose runs once, where nothing can be
// processed or shown any more, and says on standard error what happened. It runs in a
// child process, since the application stays without a display afterwards.
TEST_F(ApplicationTest, ALostDisplayRunsTheMainFormsCloseOnceWithoutProcessingOrMessageBoxes)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const auto lose = [](bool fail) {
        TForm* form = nullptr;
        Application->CreateForm(form);
        form->Show();
        int closes = 0, processedInside = 0;
        form->OnClose = [&](TObject*, TCloseAction&) {
            ++closes;
            Post([&] { ++processedInside; });
            Application->ProcessMessages();
            if (fail) throw Exception("nach /x kann nicht geschrieben werden");
        };
        Application->DisplayLost();
        Application->DisplayLost();  // the toolkit's exit runs it a second time
        std::fprintf(stderr, "closes=%d processed=%d\n", closes, processedInside);
        std::_Exit(closes == 1 && processedInside == 0 ? 7 : 1);
    };
    EXPECT_EXIT(lose(false), testing::ExitedWithCode(7),
                "closes=1 processed=0");
    EXPECT_EXIT(lose(true), testing::ExitedWithCode(7),
                "nach /x kann nicht geschrieben werden\\.\n.*Die Verbindung zur Anzeige ist abgebrochen\\.\n");
}

TEST_F(ApplicationTest, KeyPreviewGivesTheFormEachKeyOnceWhereverItGoes)
{
    TForm form(nullptr);
    form.SetKeyPreview(true);
    auto* bar = new TTrackBar(&form);  // ignores Space, so the platform hands it on to the form
    bar->SetParent(&form);
    std::vector<WORD> keys;
    form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    WindowInput::PressKey(bar, VK_SPACE);
    EXPECT_EQ(keys, (std::vector<WORD>{VK_SPACE}));
    WindowInput::PressKey(&form, 'A');  // the form itself has the focus
    EXPECT_EQ(keys, (std::vector<WORD>{VK_SPACE, 'A'}));
}

}  // namespace
