#!/usr/bin/env bash
# Installs what Quendrix needs to build, run and test on Debian 12, if it is missing.
# Runs apt-get as root, through sudo when started by another user.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libxcb1-dev libxcb-shm0-dev libxcb-record0-dev libxcb-res0-dev
  # run: the classic window faces, German texts in Qt's own dialogs, a fallback face
  fonts-wine qt6-translations-l10n fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 libsm-dev libice-dev
  xvfb xauth openbox xdotool xclip imagemagick wmctrl x11-utils xrestop
  # installation checks
  desktop-file-utils appstream
  # fuzzing
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
