// The track bar on Qt: a QSlider in the classic desktop's look.
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include "Platform.h"
#include "qt/QtInternal.h"
#include "qt/QtWindow.h"

namespace {

// The track bar is drawn in the classic desktop's way (a sunken channel, a raised
// thumb) by Qt's Windows style, which draws with plain lines and fills. The desktop's
// style may draw through pixmaps made at the application's pixel ratio (Fusion in Qt 6.4
// does), which cannot give the design's picture for enlarging on a scaled screen.
QStyle* ClassicTrackBarStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style) style->setParent(qApp);
    }
    return style;
}

class TTrackBarWidget : public QSlider {
public:
    explicit TTrackBarWidget(TTrackBarEvents& e) : QSlider(Qt::Horizontal), events(&e)
    {
        if (QStyle* classic = ClassicTrackBarStyle()) setStyle(classic);
        connect(this, &QSlider::valueChanged, [this](int v) {
            if (events) events->TrackBarMoved(v);
        });
    }
    TTrackBarEvents* events;

protected:
    // The style draws the groove and the handle for the window's resolution: finer on a
    // scaled screen, larger on a desktop of more than 96 dots per inch. The design's
    // track bar is the one drawn at 96 dots per inch; elsewhere that picture is drawn
    // first and then enlarged by the screen's whole factor, without smoothing.
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        if (DesignScale(&p) == 1 && logicalDpiX() == 96) {
            p.end();
            QSlider::paintEvent(e);
            return;
        }
        QImage design(size(), QImage::Format_ARGB32_Premultiplied);
        design.setDotsPerMeterX(3780);  // 96 dots per inch
        design.setDotsPerMeterY(3780);
        design.fill(Qt::transparent);
        {
            QPainter dp(&design);
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            opt.fontMetrics = QFontMetrics(font(), &design);
            opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
            if (tickPosition() != NoTicks) opt.subControls |= QStyle::SC_SliderTickmarks;
            style()->drawComplexControl(QStyle::CC_Slider, &opt, &dp, this);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(0, 0, design);
    }

    // The end of each user action is a notification of its own, as the classic track
    // bar sends one when a drag, a click or a key press ends.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QSlider::mouseReleaseEvent(e);
        EndTrack();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        QSlider::keyReleaseEvent(e);
        switch (e->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
            if (!e->isAutoRepeat()) EndTrack();
            break;
        default: break;
        }
    }
    void wheelEvent(QWheelEvent* e) override
    {
        QSlider::wheelEvent(e);
        EndTrack();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && events) {
            std::string text;
            if (events->TrackBarHint(text)) {
                QString s = QStr(text);
                s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), s, this, QRect(),
                                   Application ? Application->HintHidePause() : 2500);
            } else {
                QToolTip::hideText();
                e->ignore();
            }
            return true;
        }
        return QSlider::event(e);
    }

private:
    void EndTrack()
    {
        if (events) events->TrackBarActionEnded();
    }
};

class TQtTrackBarPeer : public TTrackBarPeer {
public:
    explicit TQtTrackBarPeer(TTrackBarEvents& events) : W(new TTrackBarWidget(events)) { W->setSingleStep(1); }
    ~TQtTrackBarPeer() override
    {
        W->events = nullptr;
        delete W;
    }

    void SetParent(TControlPeer* parent) override
    {
        W->setParent(parent ? static_cast<QWidget*>(parent->Native()) : nullptr);
    }
    void SetBounds(const TRect& r) override { W->setGeometry(r.Left, r.Top, r.Width(), r.Height()); }
    void SetVisible(bool visible) override { W->setVisible(visible); }
    void SetEnabled(bool enabled) override { W->setEnabled(enabled); }
    void SetTabStop(bool tabStop) override { W->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus); }
    void Invalidate(const TRect& r) override { W->update(r.Left, r.Top, r.Width(), r.Height()); }
    void Repaint(const TRect& r) override { W->repaint(r.Left, r.Top, r.Width(), r.Height()); }
    void Update() override { QCoreApplication::sendPostedEvents(W->window(), QEvent::UpdateRequest); }
    TPoint ClientToScreen(TPoint p) const override { return WidgetToScreen(W, p); }
    TPoint ScreenToClient(TPoint p) const override { return ScreenToWidget(W, p); }
    void SetCursor(TCursor c) override { SetWidgetCursor(W, c); }
    void* Native() const override { return W; }

    void SetRange(int min, int max) override { W->setRange(min, max); }
    void SetPosition(int position) override { W->setValue(position); }
    void SetPageSize(int pageSize) override { W->setPageStep(pageSize); }
    void SetLook(const TTrackBarLook& look) override
    {
        W->setOrientation(look.Vertical ? Qt::Vertical : Qt::Horizontal);
        if (!look.Ticks) {
            W->setTickPosition(QSlider::NoTicks);
            return;
        }
        W->setTickInterval(look.Frequency);
        if (look.TicksBefore && look.TicksAfter)
            W->setTickPosition(QSlider::TicksBothSides);
        else if (look.TicksBefore)
            W->setTickPosition(QSlider::TicksAbove);
        else
            W->setTickPosition(QSlider::TicksBelow);
    }

private:
    TTrackBarWidget* W;
};

}  // namespace

std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBarEvents& events)
{
    return std::make_unique<TQtTrackBarPeer>(events);
}
