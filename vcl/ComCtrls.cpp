#include "ComCtrls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

#include "ControlWidget.h"
#include "qt/QtInternal.h"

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
    explicit TTrackBarWidget(TTrackBar* t) : QSlider(Qt::Horizontal), bar(t)
    {
        if (QStyle* classic = ClassicTrackBarStyle()) setStyle(classic);
        connect(this, &QSlider::valueChanged, [this](int v) {
            if (bar) Guarded([&] { bar->PlatformValueChanged(v); });
        });
    }
    ~TTrackBarWidget() override
    {
        if (bar) bar->WidgetDestroyed();
    }
    TTrackBar* bar;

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
        if (e->type() == QEvent::ToolTip && bar && !bar->Destroying()) return ShowControlHint(bar, this, e);
        return QSlider::event(e);
    }

private:
    void EndTrack()
    {
        if (bar && !bar->Destroying()) Guarded([&] { bar->PlatformEndTrack(); });
    }
};

TTrackBarWidget* SliderOf(const TTrackBar* t) { return static_cast<TTrackBarWidget*>(t->Widget()); }

}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* w = new TTrackBarWidget(this);
    w->setRange(FMin, FMax);
    w->setValue(FPosition);
    w->setPageStep(FPageSize);
    w->setSingleStep(1);
    InitWidget(w);
    SetBounds(0, 0, 150, 45);
    UpdateTicks();
}

void TTrackBar::Changed()
{
    if (OnChange) OnChange(this);
}

void TTrackBar::PlatformValueChanged(int v)
{
    if (FSyncing || v == FPosition) return;
    FPosition = v;
    Changed();
}

void TTrackBar::PlatformEndTrack() { Changed(); }

void TTrackBar::SetMin(int v)
{
    FMin = v;
    if (FMax < FMin) FMax = FMin;
    if (auto* w = SliderOf(this)) {
        FSyncing = true;
        w->setRange(FMin, FMax);
        FSyncing = false;
    }
    SetPosition(FPosition);
}

void TTrackBar::SetMax(int v)
{
    FMax = v;
    if (FMin > FMax) FMin = FMax;
    if (auto* w = SliderOf(this)) {
        FSyncing = true;
        w->setRange(FMin, FMax);
        FSyncing = false;
    }
    SetPosition(FPosition);
}

void TTrackBar::SetPosition(int v)
{
    v = std::clamp(v, FMin, FMax);
    const bool changed = v != FPosition;
    FPosition = v;
    if (auto* w = SliderOf(this)) {
        FSyncing = true;
        w->setValue(v);
        FSyncing = false;
    }
    if (changed) Changed();
}

void TTrackBar::SetPageSize(int v)
{
    FPageSize = v;
    if (auto* w = SliderOf(this)) w->setPageStep(v);
}

void TTrackBar::SetFrequency(int v)
{
    FFrequency = v;
    UpdateTicks();
}

void TTrackBar::SetTickMarks(TTickMark v)
{
    FTickMarks = v;
    UpdateTicks();
}

void TTrackBar::SetTickStyle(TTickStyle v)
{
    FTickStyle = v;
    UpdateTicks();
}

void TTrackBar::SetOrientation(TTrackBarOrientation v)
{
    FOrientation = v;
    if (auto* w = SliderOf(this)) w->setOrientation(v == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TTrackBar::UpdateTicks()
{
    auto* w = SliderOf(this);
    if (!w) return;
    if (FTickStyle == tsNone) {
        w->setTickPosition(QSlider::NoTicks);
        return;
    }
    w->setTickInterval(FFrequency);
    switch (FTickMarks) {
    case tmBottomRight: w->setTickPosition(QSlider::TicksBelow); break;
    case tmTopLeft: w->setTickPosition(QSlider::TicksAbove); break;
    case tmBoth: w->setTickPosition(QSlider::TicksBothSides); break;
    }
}

void TTrackBar::EnabledChanged()
{
    if (Widget()) Widget()->setEnabled(Enabled());
}
