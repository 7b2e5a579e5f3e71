// Qt's common dialogs, driven while they are modal: a timer finds the dialog, checks
// what it shows and closes it the way a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ColorDialogEntries.h"
#include "Dialogs.h"
#include "Doubles.h"
#include "Forms.h"
#include "qt/QtInternal.h"

using namespace vcl;

namespace {

// The first lookup comes at once and the later ones 10 ms apart, so 500 tries give a dialog about
// five seconds to appear. The value also marks the first try, so a caller must start with exactly
// this number to get the lookup without delay.
constexpr int kPollTries = 500;

// Must be called before the call that opens the dialog, since that call blocks: the timer then
// fires inside the dialog's own event loop. Each miss arms one new timer with one try less, and
// nothing waits in between. The lambda copies the callback because this function has returned long
// before the timer fires.
void PollForModal(const std::function<void(QWidget*)>& found, int triesLeft)
{
    QTimer::singleShot(triesLeft == kPollTries ? 0 : 10, [found, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget()) return found(w);
        // Tested after the lookup, so the try numbered 0 still looks once. No further timer is
        // armed after the failure.
        if (triesLeft == 0) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        PollForModal(found, triesLeft - 1);
    });
}

// Runs `drive` on the modal dialog once it is up. A dialog that the drive leaves open
// (say, after a failed assertion) is cancelled, so that no test can hang.
template <class W>
void WhenModal(std::function<void(W&)> drive)
{
    // The drive is copied into the poll because this function returns at once. What the drive
    // itself captures by reference must live until the modal call returns, which is why the tests
    // declare such variables before they open the dialog.
    PollForModal(
        [drive](QWidget* w) {
            // The drive may close the dialog, and closing may delete it. The guarded pointer then
            // turns null, so the visibility check below never touches a dead widget.
            QPointer<QWidget> guard(w);
            if (auto* typed = qobject_cast<W*>(w))
                drive(*typed);
            else
                ADD_FAILURE() << "unexpected modal widget " << w->metaObject()->className();
            // A failed ASSERT leaves only the drive's lambda, so control still comes back here. A
            // modal widget of the wrong type ends up here too and is rejected if it is a QDialog;
            // any other kind of widget stays open.
            if (guard && guard->isVisible()) {
                if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
            }
        },
        kPollTries);
}

// Takes a copy because remove() changes the string in place. "&OK" becomes "OK"; a doubled
// ampersand vanishes as well.
QString Plain(QString s) { return s.remove(QLatin1Char('&')); }

// The texts come back sorted, since the order of the buttons depends on the platform's style.
// Expected lists must therefore be sorted too: "Abbrechen" before "OK". Hidden buttons are left
// out.
std::vector<QString> ButtonTexts(QWidget& w)
{
    std::vector<QString> texts;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->isVisible()) texts.push_back(Plain(b->text()));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Compares the whole text, case included, without access key marks. Gives null when no visible
// button matches.
QPushButton* Button(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->isVisible() && Plain(b->text()) == text) return b;
    return nullptr;
}

// A missing button is a failure that does not stop the drive. The dialog then stays open until
// WhenModal cancels it, so the test also sees the result of a cancelled dialog.
void Press(QWidget& w, const QString& text)
{
    QPushButton* b = Button(w, text);
    if (!b) {
        ADD_FAILURE() << "no button " << text.toStdString();
        return;
    }
    b->click();
}

// sendEvent delivers at once and takes no ownership, so the events can live on the stack. The
// release is sent even if the press has closed the dialog, so the target must outlive its own
// closing.
void SendKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Key code 0 with a text is enough, as a line edit inserts the text of the event. The first
// character replaces a selection; an empty string sends nothing and leaves the selection alone.
void Type(QWidget* target, const QString& text)
{
    for (QChar c : text) SendKey(target, 0, QString(c));
}

class DialogsTest : public ::testing::Test {
protected:
    // Drops a double that a test has set, so that it cannot reach into the next test or be called
    // after its own lifetime.
    void TearDown() override { SetDialogService(nullptr); }
};

// ---------------------------------------------------------------- InputQuery

using InputQueryTest = DialogsTest;

TEST_F(InputQueryTest, ShowsCaptionPromptSelectedStartTextAndGermanButtonsCentred)
{
    // Tells a dialog that was shown and cancelled from a call that returned false without showing
    // one.
    bool seen = false;
    WhenModal<QDialog>([&](QDialog& d) {
        seen = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("HEX-Wert für Rot"));
        const auto edits = d.findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 1);
        QLineEdit* edit = edits.front();
        EXPECT_EQ(edit->text(), QStringLiteral("0A"));
        EXPECT_EQ(edit->selectionStart(), 0);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("0A"));
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);

        const auto labels = d.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), QStringLiteral("Wert"));
        EXPECT_LE(labels.front()->geometry().bottom(), edit->geometry().top());  // the prompt stands above the field

        EXPECT_EQ(ButtonTexts(d), (std::vector<QString>{QStringLiteral("Abbrechen"), QStringLiteral("OK")}));

        const QRect screen = d.screen()->geometry();
        // One pixel is allowed for rounding: on a screen 1280 wide, a dialog 301 wide leaves 979
        // pixels, which split into 489 and 490.
        const QPoint off = d.geometry().center() - screen.center();
        EXPECT_LE(std::abs(off.x()), 1) << off.x();
        EXPECT_LE(std::abs(off.y()), 1) << off.y();
        Press(d, QStringLiteral("Abbrechen"));
    });
    std::string value = "0A";
    EXPECT_FALSE(InputQuery("HEX-Wert für Rot", "Wert", value));
    EXPECT_TRUE(seen);
    EXPECT_EQ(value, "0A");
}

TEST_F(InputQueryTest, OkTakesTheFieldsTextAndEveryOtherWayOutKeepsTheValue)
{
    enum class Finish { OkButton, ReturnKey, CancelButton, EscapeKey, CloseWindow };
    struct Case {
        const char* name;
        QString typed;  // typed over the selected start text; nothing typed keeps it
        Finish finish;
        bool result;
        std::string value;
    };
    // The start value is always "0A", so the cancelled cases expect just that although "7f" was
    // typed. " ff " keeps its blanks, and of 300 typed characters the field's limit lets 255
    // through.
    const Case cases[] = {
        {"OK after typing", QStringLiteral("7f"), Finish::OkButton, true, "7f"},
        {"OK untouched", QString(), Finish::OkButton, true, "0A"},
        {"Return", QStringLiteral(" ff "), Finish::ReturnKey, true, " ff "},
        {"non-ASCII text", QStringLiteral("Grün"), Finish::OkButton, true, "Grün"},
        {"at most 255 characters", QString(300, QLatin1Char('1')), Finish::OkButton, true, std::string(255, '1')},
        {"Abbrechen", QStringLiteral("7f"), Finish::CancelButton, false, "0A"},
        {"Escape", QStringLiteral("7f"), Finish::EscapeKey, false, "0A"},
        {"window closed", QStringLiteral("7f"), Finish::CloseWindow, false, "0A"},
    };
    for (const Case& cs : cases) {
        WhenModal<QDialog>([&](QDialog& d) {
            QLineEdit* edit = d.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            Type(edit, cs.typed);
            switch (cs.finish) {
            case Finish::OkButton: Press(d, QStringLiteral("OK")); break;
            // Sent to the field, where a user's focus would be. The dialog reacts because a key
            // press that the field does not accept travels on to its parent.
            case Finish::ReturnKey: SendKey(edit, Qt::Key_Return); break;
            case Finish::CancelButton: Press(d, QStringLiteral("Abbrechen")); break;
            case Finish::EscapeKey: SendKey(edit, Qt::Key_Escape); break;
            case Finish::CloseWindow: d.close(); break;
            }
            // Checked inside the drive, because WhenModal would reject a dialog left open and the
            // cancelled cases would then pass without their own way out having worked.
            EXPECT_FALSE(d.isVisible()) << cs.name << ": the dialog stayed open";
        });
        std::string value = "0A";
        EXPECT_EQ(InputQuery("HEX-Wert für Grün", "Wert", value), cs.result) << cs.name;
        EXPECT_EQ(value, cs.value) << cs.name;
    }
}

// ---------------------------------------------------------------- ShowMessage

class DialogsShowMessageTest : public DialogsTest {
protected:
    void SetUp() override
    {
        FOldTitle = Application->Title();
        Application->SetTitle("Quendrix");
    }
    void TearDown() override
    {
        Application->SetTitle(FOldTitle);
        // The override replaces the base version, so it has to be called here for the dialog
        // service to be reset as well.
        DialogsTest::TearDown();
    }

private:
    std::string FOldTitle;
};

TEST_F(DialogsShowMessageTest, ShowsTheTextLineByLineWithOneOkButtonUnderTheApplicationsTitle)
{
    struct Case {
        std::string msg;
        QStringList lines;
    };
    const Case cases[] = {
        {"Falsche Werte!\r\nErlaubt: 0...9, A...F (hexadezimal)",
         {QStringLiteral("Falsche Werte!"), QStringLiteral("Erlaubt: 0...9, A...F (hexadezimal)")}},
        {"Eine Zeile <b>ohne</b> Auszeichnung", {QStringLiteral("Eine Zeile <b>ohne</b> Auszeichnung")}},
        {"oben\nunten", {QStringLiteral("oben"), QStringLiteral("unten")}},
    };
    for (const Case& cs : cases) {
        bool seen = false;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            seen = true;
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Quendrix"));
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            EXPECT_EQ(ButtonTexts(box), std::vector<QString>{QStringLiteral("OK")});
            // Found by the object name Qt gives the text label, as a message box can hold other
            // labels, such as the one for its icon.
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), cs.lines.join(QLatin1Char('\n'))) << cs.msg;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << cs.msg;  // "<b>" is shown as typed
            // Shown, not just stored, as that many lines.
            const int lineHeight = label->fontMetrics().lineSpacing();
            // Adding half a line rounds to the nearest count, so small margins do not matter: with
            // lines of 17 pixels, a height of 40 gives (40 + 8) / 17 = 2.
            const int shownLines = (label->sizeHint().height() + lineHeight / 2) / lineHeight;
            EXPECT_EQ(shownLines, cs.lines.size()) << cs.msg;
            Press(box, QStringLiteral("OK"));
            EXPECT_FALSE(box.isVisible());
        });
        ShowMessage(cs.msg);
        EXPECT_TRUE(seen) << cs.msg;
    }
}

// ---------------------------------------------------------------- TColorDialog

using ColorDialogTest = DialogsTest;

QColor Q(TColor c) { return ToQColor(c); }

TEST_F(ColorDialogTest, OpensOnItsColourAndCustomColoursInGerman)
{
    struct Case {
        TColor color;
        QColor shown;
    };
    // The lowest byte of a TColor is red, so 0x7F0000FF shows as (255, 0, 0).
    const Case cases[] = {
        {RGB(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)},
        {clBtnFace, Q(ColorToRGB(clBtnFace))},
        {0x7F0000FF, QColor(255, 0, 0)},  // bits above the colour are not part of it
    };
    for (const Case& cs : cases) {
        TColorDialog dialog(nullptr);
        dialog.SetColor(cs.color);
        dialog.SetCustomColor(1, clRed);
        dialog.SetCustomColor(15, RGB(1, 2, 3));
        bool seen = false;
        WhenModal<QColorDialog>([&](QColorDialog& d) {
            seen = true;
            EXPECT_EQ(d.currentColor(), cs.shown) << std::hex << cs.color;
            // Only Qt's own dialog is built of widgets that the drive can find and press.
            EXPECT_TRUE(d.testOption(QColorDialog::DontUseNativeDialog));
            EXPECT_FALSE(d.testOption(QColorDialog::ShowAlphaChannel));
            EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::white));
            EXPECT_EQ(QColorDialog::customColor(1), QColor(255, 0, 0));
            EXPECT_EQ(QColorDialog::customColor(15), QColor(1, 2, 3));
            EXPECT_NE(Button(d, QStringLiteral("OK")), nullptr);
            EXPECT_NE(Button(d, QStringLiteral("Abbrechen")), nullptr);
            Press(d, QStringLiteral("Abbrechen"));
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(seen);
        // Cancelling leaves the value exactly as it was set: clBtnFace is not resolved to RGB, and
        // 0x7F0000FF keeps its upper bits.
        EXPECT_EQ(dialog.Color(), cs.color);
    }
}

TEST_F(ColorDialogTest, OkGivesTheChosenColourAndCancelKeepsTheOldOne)
{
    struct Case {
        TColor start;
        QColor chosen;
        bool ok;
        TColor result;
    };
    const Case cases[] = {
        {clWhite, QColor(0x12, 0x34, 0x56), true, RGB(0x12, 0x34, 0x56)},
        {clBlack, QColor(255, 0, 0), true, clRed},
        {clBtnFace, QColor(0, 0, 255), true, clBlue},
        {clBtnFace, Q(ColorToRGB(clBtnFace)), true, ColorToRGB(clBtnFace)},  // plain RGB after OK
        {RGB(0x12, 0x34, 0x56), QColor(0, 255, 0), false, RGB(0x12, 0x34, 0x56)},
        {clBtnFace, QColor(0, 255, 0), false, clBtnFace},
    };
    for (const Case& cs : cases) {
        TColorDialog dialog(nullptr);
        dialog.SetColor(cs.start);
        WhenModal<QColorDialog>([&](QColorDialog& d) {
            // The colour is changed in the cancelled cases too, so that there is a choice for the
            // cancel to discard.
            d.setCurrentColor(cs.chosen);
            Press(d, cs.ok ? QStringLiteral("OK") : QStringLiteral("Abbrechen"));
        });
        EXPECT_EQ(dialog.Execute(), cs.ok) << std::hex << cs.start;
        EXPECT_EQ(dialog.Color(), cs.result) << std::hex << cs.start;
    }
}

// Gives a shared custom colour that a test changes its old value back, so that the
// test leaves nothing in Qt's settings file.
class SharedCustomColor {
public:
    explicit SharedCustomColor(int index) : FIndex(index), FSaved(QColorDialog::customColor(index)) {}
    // Restoring in the destructor also works when a failed ASSERT leaves the test early.
    ~SharedCustomColor() { QColorDialog::setCustomColor(FIndex, FSaved); }

private:
    int FIndex;
    QColor FSaved;
};

TEST_F(ColorDialogTest, CustomColoursAreWrittenBackOnOkAndKeptForTheNextOpening)
{
    TColorDialog dialog(nullptr);
    for (const std::string& e : UnusedSlots()) dialog.CustomColors()->Add(e);
    // Qt's shared custom colours, which it also saves in its own settings file.
    SharedCustomColor shared3(3), shared4(4), shared5(5);
    QColorDialog::setCustomColor(3, QColor(0, 0, 255));

    WhenModal<QColorDialog>([&](QColorDialog& d) {
        EXPECT_EQ(QColorDialog::customColor(3), QColor(Qt::white));  // the dialog's own, not the shared one
        QColorDialog::setCustomColor(3, QColor(0, 255, 0));  // as the dialog's "add" button does
        Press(d, QStringLiteral("OK"));
    });
    ASSERT_TRUE(dialog.Execute());
    std::vector<std::string> expected = UnusedSlots();
    // Index 3 is the fourth slot, hence the letter D, and green (0, 255, 0) fills the middle one
    // of the three colour bytes.
    expected[3] = "ColorD=0000FF00";
    EXPECT_EQ(Entries(dialog), expected);
    // Kept by the dialog object only: the shared colours are as they were.
    EXPECT_EQ(QColorDialog::customColor(3), QColor(0, 0, 255));

    // Changing a shared colour between the two openings shows where the second one gets its
    // colours: slot 4 must still be white, and slot 3 the green kept from the first OK.
    QColorDialog::setCustomColor(4, QColor(0, 0, 255));
    bool seen = false;
    WhenModal<QColorDialog>([&](QColorDialog& d) {
        seen = true;
        EXPECT_EQ(QColorDialog::customColor(3), QColor(0, 255, 0));
        EXPECT_EQ(QColorDialog::customColor(4), QColor(Qt::white));
        // A change that the cancel has to drop; the entries compared at the end still have slot 5
        // unused.
        QColorDialog::setCustomColor(5, QColor(1, 2, 3));
        Press(d, QStringLiteral("Abbrechen"));
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(seen);
    EXPECT_EQ(Entries(dialog), expected);  // cancel writes nothing back
}

// ---------------------------------------------------------------- modal loops

TEST_F(DialogsTest, MessageBoxesHavePlainTextAndAPlainOkButton)
{
    const std::function<void()> open[] = {
        [] { ShowMessage("<b>Info</b>"); },
        [] { Application->ShowException("<b>Info</b>"); },
    };
    for (const auto& show : open) {
        bool seen = false;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            seen = true;
            QPushButton* ok = Button(box, QStringLiteral("OK"));
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->icon().isNull());
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            Press(box, QStringLiteral("OK"));
        });
        // Blocks until the drive has pressed OK, so the flag can be read right after it.
        show();
        EXPECT_TRUE(seen);
    }
}

// What the layer's seam gives back once the double has gone is Qt's own message box.
TEST_F(DialogsTest, RemovingTheDoubleBringsQtsMessageBoxBack)
{
    RecordingDialogs fake;
    SetDialogService(&fake);
    SetDialogService(nullptr);
    bool seen = false;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        seen = true;
        Press(box, QStringLiteral("OK"));
    });
    ShowMessage("echt");
    EXPECT_TRUE(seen);
    // Together with the flag this shows that the message went to Qt's box and not to the double as
    // well.
    EXPECT_TRUE(fake.Calls.empty());
}

}  // namespace
