// The common dialogs on Qt: the colour dialog, the one-line prompt and the message box.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "Forms.h"
#include "Platform.h"
#include "qt/QtInternal.h"

namespace {

constexpr int InputQueryMaxLength = 255;

// Dialogs belong to the window the user works in, so that the window manager keeps
// them above it even when that window stays on top.
QWidget* DialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

// Centres the window's inside: the window manager's frame is not known before the
// window is shown.
void CentreOnScreen(QWidget& w)
{
    const QWidget* parent = w.parentWidget();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    w.adjustSize();
    QRect r(QPoint(0, 0), w.size());
    r.moveCenter(screen->geometry().center());
    w.setGeometry(r);
}

// Message texts break their lines with "\r\n"; a label breaks them with "\n" only.
QString WithLineFeeds(const std::string& text)
{
    QString s = QStr(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Qt shares the custom colours among all its colour dialogs and, when a dialog goes,
// writes them to its own settings file (QtProject.conf). Each TColorDialog keeps its
// custom colours to itself, so the shared ones are put back before that happens.
class TSharedCustomColors {
public:
    TSharedCustomColors()
    {
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i) FSaved[i] = QColorDialog::customColor(i);
    }
    ~TSharedCustomColors()
    {
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i) QColorDialog::setCustomColor(i, FSaved[i]);
    }
    TSharedCustomColors(const TSharedCustomColors&) = delete;
    TSharedCustomColors& operator=(const TSharedCustomColors&) = delete;

private:
    QColor FSaved[TColorDialog::CustomColorCount];
};

class TQtDialogService : public TDialogService {
public:
    bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) override
    {
        // A title and a close button, nothing to minimise or maximise.
        QDialog dialog(DialogParent(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        dialog.setWindowTitle(QStr(ACaption));

        auto* prompt = new QLabel(QStr(APrompt), &dialog);
        prompt->setTextFormat(Qt::PlainText);
        auto* edit = new QLineEdit(&dialog);
        edit->setMaxLength(InputQueryMaxLength);
        edit->setText(QStr(Value));
        edit->selectAll();
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
        prompt->setBuddy(edit);

        // Plain German texts rather than the standard buttons: they must not depend on
        // a translation being installed.
        auto* buttons = new QDialogButtonBox(&dialog);
        QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        ok->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

        auto* layout = new QVBoxLayout(&dialog);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(prompt);
        layout->addWidget(edit);
        layout->addWidget(buttons);

        edit->setFocus();
        CentreOnScreen(dialog);
        if (ExecModal(dialog) != QDialog::Accepted) return false;
        Value = StdStr(edit->text());
        return true;
    }

    void ShowMessage(const std::string& Msg) override
    {
        const std::string title = Application ? Application->Title() : std::string();
        QMessageBox box(QMessageBox::NoIcon, QStr(title), WithLineFeeds(Msg), QMessageBox::Ok, DialogParent());
        MakeClassicMessageBox(box);
        ExecModal(box);
    }

    // Qt's own dialog, not the desktop's, so that it looks and behaves the same
    // everywhere; its texts come from the German Qt translation. Like the classic
    // desktop's colour dialog it runs the platform's own modal loop, not the
    // application's, so the idle handler rests while it is open.
    bool ExecuteColorDialog(TColorDialog& Dialog) override
    {
        QColorDialog dialog(DialogParent());
        // Declared after the dialog, so that it restores before the dialog goes.
        const TSharedCustomColors keepShared;
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i)
            QColorDialog::setCustomColor(i, ToQColor(Dialog.CustomColor(i)));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setCurrentColor(ToQColor(Dialog.Color()));
        if (dialog.exec() != QDialog::Accepted) return false;
        Dialog.SetColor(FromQRgb(dialog.selectedColor().rgb()));
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i)
            Dialog.SetCustomColor(i, FromQRgb(QColorDialog::customColor(i).rgb()));
        return true;
    }
};

}  // namespace

TDialogService& PlatformDialogs()
{
    static TQtDialogService dialogs;
    return dialogs;
}
