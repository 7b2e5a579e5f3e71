// Benchmarks run inside a real application object: on the X server named by DISPLAY
// when there is one (the screen-reading benchmarks need it), else headless.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Forms.h"

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
