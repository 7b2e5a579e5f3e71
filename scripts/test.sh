#!/usr/bin/env bash
# Installs what is missing, builds Quendrix with its tests and runs every test:
# unit tests (headless), end-to-end tests (the real program on Xvfb with openbox)
# and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" -LE e2e
ctest --output-on-failure -L e2e
