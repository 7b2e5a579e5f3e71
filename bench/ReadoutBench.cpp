// One colour shown in every notation, and one Space pick from the key handler to the
// last readout. The screen is a picture played by the display device, so this runs
// headless (offscreen) as well as on an X server.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Display.h"
#include "Main.h"

using namespace vcl;

namespace {

// The main window with its settings in a fresh folder and an image as the screen.
TForm1* ReadoutForm()
{
    static TPixelBuffer screen = [] {
        TPixelBuffer img(640, 480, TBufferFormat::BGRX32);
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x) img.SetRgb(x, y, uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | ((x ^ y) & 0xFF));
        return img;
    }();
    // The settings file is read at start-up and never written: the window is not closed.
    static const struct Folder {
        std::filesystem::path Path = std::filesystem::temp_directory_path() / "quendrix-readout-bench";
        Folder() { std::filesystem::create_directories(Path); }
        ~Folder() { std::filesystem::remove_all(Path); }
    } folder;
    static TForm1* form = [] {
        SettingsFileForTests = (folder.Path / "kestrab4.ini").string();
        SetFakeScreen(&screen);
        Application->CreateForm(Form1);
        Form1->Show();  // so that every caption and the swatch really repaint
        Application->ProcessMessages();
        return Form1;
    }();
    return form;
}

// Ten captions (four of them glow labels that rebuild their effect bitmap) and the
// swatch; two colours in turn, so that every caption changes.
void BM_ShowColor(benchmark::State& state)
{
    TForm1* f = ReadoutForm();
    const TColor colors[2] = {0x123456, 0xEDCBA9};
    int i = 0;
    for (auto _ : state) f->ShowColor(colors[++i & 1]);
}
BENCHMARK(BM_ShowColor);

// Space through the key handler: the switch, the pointer, one pixel of the display
// device and ShowColor. The pointer alternates between two pixels of different colour.
void BM_SpacePick(benchmark::State& state)
{
    TForm1* f = ReadoutForm();
    f->QORButton3->SetDown(true);
    int i = 0;
    for (auto _ : state) {
        SetFakePointer((++i & 1) ? TPoint{100, 200} : TPoint{300, 50});
        WORD key = VK_SPACE;
        f->FormKeyDown(f, key, {});
    }
}
BENCHMARK(BM_SpacePick);

}  // namespace
