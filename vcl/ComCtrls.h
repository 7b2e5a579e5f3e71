// The track bar: a slider over a range of integers.
#pragma once

#include "Controls.h"
#include "Platform.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl, private TTrackBarEvents {
public:
    explicit TTrackBar(TComponent* AOwner);

    int Min() const { return FMin; }
    void SetMin(int v);
    int Max() const { return FMax; }
    void SetMax(int v);
    // Kept inside Min..Max. A different position fires OnChange.
    int Position() const { return FPosition; }
    void SetPosition(int v);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int v);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int v);
    int ThumbLength() const { return FThumbLength; }
    void SetThumbLength(int v) { FThumbLength = v; }
    TTickMark TickMarks() const { return FTickMarks; }
    void SetTickMarks(TTickMark v);
    TTickStyle TickStyle() const { return FTickStyle; }
    void SetTickStyle(TTickStyle v);
    int SelStart() const { return FSelStart; }
    void SetSelStart(int v) { FSelStart = v; }
    int SelEnd() const { return FSelEnd; }
    void SetSelEnd(int v) { FSelEnd = v; }
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation v);

    // Fires on every scroll notification from the user, also one that leaves the
    // position as it was (the end of a drag or of a key press), and whenever code sets
    // a different position.
    TNotifyEvent OnChange;

protected:
    void EnabledChanged() override;

private:
    // TTrackBarEvents: the slider moved, a user action ended, a hint is asked for.
    void TrackBarMoved(int position) override;
    void TrackBarActionEnded() override;
    bool TrackBarHint(std::string& text) override;

    TTrackBarPeer* Bar() const { return static_cast<TTrackBarPeer*>(Peer()); }
    void Changed();
    void UpdateTicks();

    int FMin = 0, FMax = 10, FPosition = 0, FPageSize = 2, FFrequency = 1, FThumbLength = 20;
    int FSelStart = 0, FSelEnd = 0;
    TTickMark FTickMarks = tmBottomRight;
    TTickStyle FTickStyle = tsAuto;
    TTrackBarOrientation FOrientation = trHorizontal;
    bool FSyncing = false;  // the position is being set from here, not by the user
};
