#!/usr/bin/env bash
# Installs what is missing, builds Quendrix and runs every test:
#   1. the unit tests (headless), the end-to-end tests (the real program on Xvfb with
#      openbox) and the installation check, on the normal build;
#   2. the Windows program, cross-built with its unit tests, which run under Wine (the
#      Wine prefix they start from is made on the first run, in build-windows), and its
#      end-to-end tests under Wine on Xvfb;
#   3. the unit and end-to-end tests again on a build with AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   4. short runs of the libFuzzer targets (built with clang);
#   5. the Debian package: built, checked with lintian, installed with apt, started on
#      Xvfb and removed again (needs root or sudo; it leaves the machine as it was).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/deps.sh test
jobs="$(nproc)"

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs" -LE 'e2e|wine|fuzz|package' && ctest --output-on-failure -L e2e)

echo "== Windows build"
scripts/build-windows.sh --tests
echo "== Windows unit tests (under Wine)"
(cd build-windows && ctest --output-on-failure -L windows)
echo "== Windows end-to-end tests (under Wine on Xvfb)"
cmake -S . -B build -DQUENDRIX_WINDOWS_EXE="$root/build-windows/quendrix.exe" >/dev/null
(cd build && ctest --output-on-failure --no-tests=error -L wine)

echo "== sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=ON -DQUENDRIX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target quendrix quendrix_unit quendrix_pointer_dance quendrix_frame_count \
  quendrix_session_manager quendrix_portal_service quendrix_wayland_picture quendrix_portal_reader quendrix_paint_window
echo "== tests with sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-sanitize && ctest --output-on-failure -j"$jobs" -L unit && ctest --output-on-failure -L e2e)
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIX_TESTS=ON \
  -DQUENDRIX_FUZZ=ON >/dev/null
fuzz_targets=$(cd build-fuzz && ctest -N -L fuzz | sed -n 's/.*Test *#[0-9]*: fuzz_\(.*\)/\1_fuzz/p')
cmake --build build-fuzz -j"$jobs" --target $fuzz_targets
(cd build-fuzz && ctest --output-on-failure -L fuzz)

echo "== Debian package"
(cd build && ctest --output-on-failure -L package)
echo "== all tests passed"
