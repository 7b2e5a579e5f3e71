#!/usr/bin/env bash
# Cross-builds the Windows program with Debian's mingw-w64: build-windows/quendrix.exe,
# one self-contained executable (it needs only the DLLs that every Windows has).
#   scripts/build-windows.sh          the program
#   scripts/build-windows.sh --tests  the program and its Windows unit tests
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQUENDRIX_TESTS="$tests" >/dev/null
cmake --build build-windows -j"$(nproc)"
echo "build-windows/quendrix.exe"
