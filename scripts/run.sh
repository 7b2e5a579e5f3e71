#!/usr/bin/env bash
# Installs what is missing, builds Quendrix and starts it. Without a display it starts
# it on a virtual X server, saves a screenshot of the window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build-release/quendrix
fi

echo "No display found: starting Quendrix on a virtual X server (Xvfb with openbox)."
scripts/deps.sh headless
shot="$PWD/build-release/quendrix-screenshot.png"
python3 - "$shot" <<'PY'
import os, sys, time
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "e2e"))
os.environ["QUENDRIX_BIN"] = os.path.join(os.getcwd(), "build-release", "quendrix")
import harness
s = harness.Session()
try:
    s.move(700, 520)
    time.sleep(1.0)
    x, y = s.frame_origin()
    s.save_screenshot(sys.argv[1], (340, 180, x, y))
finally:
    s.close()
PY
echo "Screenshot of the running window: $shot"
