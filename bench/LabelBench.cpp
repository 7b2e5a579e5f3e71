// The label's costly step, the effect bitmap built for a readout caption, against the
// paint that runs far more often and only places the cached bitmap.
#include <benchmark/benchmark.h>

#include "kit/QORLabel.h"

namespace {

// A readout as the main window has four of: glow, bold, centred, lowered frame.
class Readout : public TQORLabel {
public:
    Readout() : TQORLabel(nullptr)
    {
        SetBounds(0, 0, 73, 18);
        SetLabelLayout(lycenter);
        SetLabelBevel(bflowered);
        Font()->SetStyle({fsBold});
        SetLabelTyp(ltglow);
        SetCaption("$00FFFFFF");
    }
    using TQORLabel::BuildEffectBitmap;
};

void BM_BuildEffectBitmap(benchmark::State& state)
{
    Readout label;
    for (auto _ : state) label.BuildEffectBitmap("$00FFFFFF");
}
BENCHMARK(BM_BuildEffectBitmap);

void BM_PaintGlowLabel(benchmark::State& state)
{
    Readout label;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(73, 18);
    for (auto _ : state) label.PaintTo(target.Canvas());
}
BENCHMARK(BM_PaintGlowLabel);

// What one new colour costs a readout: the caption assignment (with its rebuild) and
// the first paint after it, which also prepares the bitmap's transparent copy.
void BM_CaptionChangeThenPaint(benchmark::State& state)
{
    Readout label;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(73, 18);
    for (auto _ : state) {
        label.SetCaption("$00FFFFFF");
        label.PaintTo(target.Canvas());
    }
}
BENCHMARK(BM_CaptionChangeThenPaint);

}  // namespace
