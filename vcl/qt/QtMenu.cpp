// Popup menus on Qt: a QMenu whose owner-drawn items measure and draw themselves through
// a style that calls their handlers with a canvas, so that the menu keeps Qt's keyboard
// and mouse handling.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "Forms.h"
#include "Platform.h"
#include "qt/MenuStyle.h"
#include "qt/QtInternal.h"

// ---------------------------------------------------------------- owner drawing

namespace {

// Owner-drawn actions carry this mark and their item's index instead of a text: the
// item draws its caption itself, and the mark tells the style which item an option
// belongs to (duplicate captions are allowed).
constexpr QChar kMark(0x1F);

int MarkedIndex(const QString& text)
{
    if (text.size() < 2 || text.at(0) != kMark) return -1;
    bool ok = false;
    const int i = text.mid(1).toInt(&ok);
    return ok ? i : -1;
}

QString Escaped(const std::string& caption)
{
    // An ampersand is drawn, never turned into an access key.
    QString text = QStr(caption);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

}  // namespace

TMenuStyle::TMenuStyle(TPopupMenu* menu) : FMenu(menu) {}

TMenuItem* TMenuStyle::ItemOf(const QStyleOption* option) const
{
    const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!o) return nullptr;
    const int i = MarkedIndex(o->text);
    if (i < 0 || i >= FMenu->Items()->Count()) return nullptr;
    return FMenu->Items()->Items(i);
}

QSize TMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    TMenuItem* item = type == CT_MenuItem ? ItemOf(option) : nullptr;
    if (!item || !item->OnMeasureItem) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // What the menu would make of the item with its real caption.
    QStyleOptionMenuItem real(*qstyleoption_cast<const QStyleOptionMenuItem*>(option));
    real.text = Escaped(item->Caption());
    const QFontMetrics fm(real.font);
    const QSize content(fm.horizontalAdvance(QStr(item->Caption())), std::max(fm.height(), size.height()));
    const QSize framework = QProxyStyle::sizeFromContents(type, &real, content, widget);
    int w = framework.width(), h = framework.height();
    Guarded([&] { item->OnMeasureItem(item, FMenu->ItemCanvas(), w, h); });
    return QSize(w, h);
}

void TMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    TMenuItem* item = element == CE_MenuItem ? ItemOf(option) : nullptr;
    if (!item) return QProxyStyle::drawControl(element, option, painter, widget);
    const QRect r = option->rect;
    const TRect rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    if (!item->OnDrawItem) {
        QStyleOptionMenuItem real(*qstyleoption_cast<const QStyleOptionMenuItem*>(option));
        real.text = Escaped(item->Caption());
        return QProxyStyle::drawControl(element, &real, painter, widget);
    }
    TCanvas* canvas = FMenu->ItemCanvas();
    painter->save();
    painter->setClipRect(r);
    BeginWidgetPaint(*canvas, *painter, rect);
    AssignPlatformMenuFont(canvas->Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetWidth(1);
    const bool selected = (option->state & State_Selected) && (option->state & State_Enabled);
    Guarded([&] { item->OnDrawItem(item, canvas, rect, selected); });
    EndWidgetPaint(*canvas);
    painter->restore();
}

void AssignPlatformMenuFont(TFont* f)
{
    const QFont q = QApplication::font("QMenu");
    f->SetName(StdStr(q.family()));
    if (q.pixelSize() > 0)
        f->SetHeight(-q.pixelSize());
    else
        f->SetHeight(-int(q.pointSizeF() * 96.0 / 72.0 + 0.5));
    f->SetStyle({});
    f->SetColor(clMenuText);
}

QMenu* BuildPlatformMenu(TPopupMenu& m, TMenuItem** chosen)
{
    auto* menu = new QMenu;
    // Automatic line reduction drops lines that separate nothing (at an end, or next
    // to another line); otherwise every line shows where it stands.
    menu->setSeparatorsCollapsible(m.AutoLineReduction() == maAutomatic);
    if (m.OwnerDraw()) {
        auto* style = new TMenuStyle(&m);
        style->setParent(menu);
        menu->setStyle(style);
    }
    TMenuItem* root = m.Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->Visible()) continue;
        // An item that draws itself is never a line, whatever its caption says: a
        // remembered colour may well be named "-".
        const bool ownerDrawn = m.OwnerDraw() && (item->OnDrawItem || item->OnMeasureItem);
        if (item->IsLine() && !ownerDrawn) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(ownerDrawn ? QString(kMark) + QString::number(i) : Escaped(item->Caption()));
        a->setEnabled(item->Enabled());
        // An owner-drawn item shows its state itself.
        a->setCheckable(!ownerDrawn && item->Checked());
        a->setChecked(!ownerDrawn && item->Checked());
        if (chosen) QObject::connect(a, &QAction::triggered, [chosen, item] { *chosen = item; });
    }
    return menu;
}


TMenuItem* PlatformPopupMenu(TPopupMenu& m, TPoint screen)
{
    TMenuItem* chosen = nullptr;
    QMenu* menu = BuildPlatformMenu(m, &chosen);
    menu->exec(FromPhysical(QPoint(screen.X, screen.Y)));
    delete menu;
    return chosen;
}
