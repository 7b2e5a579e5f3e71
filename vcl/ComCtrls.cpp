/*
 * Holds a slider's range, position and look in its own fields and pushes them to the native peer.
 * User moves come back through TrackBarMoved, while FSyncing masks reports that arrive during a
 * push, so that a position set by code does not count as a user move.
 */
#include "ComCtrls.h"

#include <algorithm>

#include "Internal.h"

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
    // The peer comes first: Bar() is only a cast of Peer(), which is null until here.
    InitPeer(CreateTrackBarPeer(*this));
    Bar()->SetRange(FMin, FMax);
    Bar()->SetPosition(FPosition);
    Bar()->SetPageSize(FPageSize);
    SetBounds(0, 0, 150, 45);
    UpdateTicks();
}

void TTrackBar::Changed()
{
    if (OnChange) OnChange(this);
}

void TTrackBar::TrackBarMoved(int position)
{
    if (FSyncing || position == FPosition || Destroying()) return;
    FPosition = position;
    Guarded([&] { Changed(); });
}

void TTrackBar::TrackBarActionEnded()
{
    if (!Destroying()) Guarded([&] { Changed(); });
}

bool TTrackBar::TrackBarHint(std::string& text)
{
    if (Destroying() || !ShowHint() || Hint().empty()) return false;
    text = Hint();
    // Only the part before the first bar is shown: "Speed|Sets the speed" gives "Speed".
    if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    return true;
}

void TTrackBar::SetMin(int v)
{
    FMin = v;
    // The other end gives way: with 0..10 and position 4, SetMin(15) makes the range 15..15, and
    // SetPosition then moves the position to 15 and fires OnChange.
    if (FMax < FMin) FMax = FMin;
    FSyncing = true;
    Bar()->SetRange(FMin, FMax);
    FSyncing = false;
    SetPosition(FPosition);
}

void TTrackBar::SetMax(int v)
{
    FMax = v;
    if (FMin > FMax) FMin = FMax;
    FSyncing = true;
    Bar()->SetRange(FMin, FMax);
    FSyncing = false;
    SetPosition(FPosition);
}

void TTrackBar::SetPosition(int v)
{
    v = std::clamp(v, FMin, FMax);
    const bool changed = v != FPosition;
    FPosition = v;
    FSyncing = true;
    Bar()->SetPosition(v);
    FSyncing = false;
    // Comes last, with the new position stored and FSyncing cleared, so a handler may itself set
    // the position.
    if (changed) Changed();
}

void TTrackBar::SetPageSize(int v)
{
    FPageSize = v;
    Bar()->SetPageSize(v);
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
    UpdateTicks();
}

void TTrackBar::UpdateTicks()
{
    TTrackBarLook look;
    look.Vertical = FOrientation == trVertical;
    look.Ticks = FTickStyle != tsNone;
    look.TicksBefore = FTickMarks == tmTopLeft || FTickMarks == tmBoth;
    look.TicksAfter = FTickMarks == tmBottomRight || FTickMarks == tmBoth;
    look.Frequency = FFrequency;
    Bar()->SetLook(look);
}

void TTrackBar::EnabledChanged() { Bar()->SetEnabled(Enabled()); }
