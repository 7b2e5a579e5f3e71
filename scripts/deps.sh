#!/usr/bin/env bash
# Installs what Quendrix needs on Debian 12, if it is missing. Runs apt-get as root,
# through sudo when started by another user.
#   scripts/deps.sh run       what the program needs to build and run
#   scripts/deps.sh headless  a virtual X server with a window manager, to start it
#                             where there is no display, and take a screenshot
#   scripts/deps.sh package   what building the Debian package needs (the build tools,
#                             debian/control's Build-Depends, lintian)
#   scripts/deps.sh windows   what cross-building the Windows program needs (mingw-w64,
#                             GoogleTest's source for its tests, zip for its package)
#   scripts/deps.sh test      all of that, and what the tests, benchmarks and checks need
#                             (Wine for the Windows tests among them)
set -euo pipefail

RUN_PACKAGES=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libxcb1-dev libxcb-shm0-dev
  # X11 change notices: root damage and raw pointer motion, so the view waits for a change
  libxcb-damage0-dev libxcb-xinput-dev
  # the screen on Wayland sessions, through the desktop's screen-cast portal
  libpipewire-0.3-dev
  # run: the classic window faces, German texts in Qt's own dialogs, a fallback face
  fonts-wine qt6-translations-l10n fonts-dejavu-core
)
HEADLESS_PACKAGES=(
  xvfb xauth openbox xdotool imagemagick x11-utils python3
)
PACKAGE_PACKAGES=(
  dpkg-dev debhelper fakeroot lintian
  # debian/control's Build-Depends beyond the build group above
  pkgconf
)
WINDOWS_PACKAGES=(
  cmake g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest zip
)
TEST_PACKAGES=(
  # the Windows program under Wine, with the fonts that Debian ships for it; a German
  # locale, in which Wine's own dialogs speak German
  wine wine64 fonts-wine locales
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libsm-dev libice-dev
  libxcb-record0-dev libxcb-res0-dev libxcb-xtest0-dev xclip wmctrl xrestop x11-xserver-utils
  # a headless Wayland session: GNOME's compositor with Xwayland, PipeWire, a bus
  mutter xwayland pipewire wireplumber dbus-daemon qt6-wayland
  # a headless sway desktop with the real portals: the wlroots backend (screen cast,
  # and the colour picker through grim), the GTK backend for the Access interface the
  # screenshot portal needs; the bus tools and gdbus that the tests call them with
  sway xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim dbus-bin libglib2.0-bin
  # installation checks
  desktop-file-utils appstream
  # fuzzing
  clang libclang-rt-14-dev
)

case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  headless) PACKAGES=("${HEADLESS_PACKAGES[@]}") ;;
  package) PACKAGES=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  windows) PACKAGES=("${WINDOWS_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
                  "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: scripts/deps.sh run|headless|package|windows|test" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The tests of the Windows build run Wine in German.
need_locale=false
if [ "${1:-test}" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then need_locale=true; fi
[ ${#missing[@]} -eq 0 ] && ! $need_locale && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
  SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $need_locale; then
  echo "Generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
