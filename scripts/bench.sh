#!/usr/bin/env bash
# Builds the benchmarks and runs them on a virtual X server: the Google Benchmark
# programs first (on a screen of their own), then the latency probe against the
# running program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
# The Windows program and its figures' programs, measured under Wine.
scripts/build-windows.sh --tests >/dev/null
python3 scripts/bench.py "$@"
