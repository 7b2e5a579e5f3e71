// The kit button: the paints that run on every hover and click, against the glyph
// preparation that runs once per assigned glyph.
#include <benchmark/benchmark.h>

#include <memory>

#include "kit/QORButton.h"

namespace {

// A 20 × 20 glyph like the magnifier's: a key-coloured border around coloured pixels.
std::unique_ptr<TBitmap> Glyph20()
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(20, 20);
    for (int y = 0; y < 20; ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < 20; ++x) {
            const bool border = x < 2 || y < 2 || x > 17 || y > 17;
            p[3 * x] = border ? 255 : uint8_t(12 * x);
            p[3 * x + 1] = border ? 0 : uint8_t(12 * y);
            p[3 * x + 2] = border ? 255 : 150;
        }
    }
    return b;
}

// The magnifier switch as the main window sets it up: 24 × 24, glyph only.
class Switch : public TQORButton {
public:
    Switch() : TQORButton(nullptr)
    {
        SetBounds(0, 0, 24, 24);
        SetCaptionPosition(tp_none);
        SetMargin(0);
        SetColorEdgeShadow(3158064);
        SetGlyph(Glyph20().get());
    }
    void Enter() { CMMouseEnter(); }
};

void BM_PaintHovered(benchmark::State& state)
{
    Switch b;
    b.Enter();
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(24, 24);
    for (auto _ : state) b.PaintTo(target.Canvas());
}
BENCHMARK(BM_PaintHovered);

void BM_PaintDown(benchmark::State& state)
{
    Switch b;
    b.SetDown(true);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(24, 24);
    for (auto _ : state) b.PaintTo(target.Canvas());
}
BENCHMARK(BM_PaintDown);

// Copying the picture in, the grey and disabled variants and the 22 × 22 pattern.
void BM_SetGlyph20(benchmark::State& state)
{
    Switch b;
    auto glyph = Glyph20();
    for (auto _ : state) b.SetGlyph(glyph.get());
}
BENCHMARK(BM_SetGlyph20);

}  // namespace
