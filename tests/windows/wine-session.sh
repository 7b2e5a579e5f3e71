#!/usr/bin/env bash
# Runs a command for the Windows build under Wine on a virtual X server of its own:
#   tests/windows/wine-session.sh <command> [args ...]
# The command sees WINEPREFIX (a fresh prefix, made from a template that is kept in
# build-windows/wine-template so that the 17 seconds of making one are spent once),
# DISPLAY and WINEDEBUG; QUENDRIX_WINE_SCREEN sets the display's size (1280x1024x24 unless
# set). Debian's Wine does not find the fonts that Debian ships for it:
# they are linked into the prefix's Fonts folder, so that "MS Sans Serif" is the bitmap
# face of sserife.fon and not DejaVu Sans. Everything ends with the prefix's own
# wineserver (never by name: other sessions may run beside this one).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
template="${QUENDRIX_WINE_TEMPLATE:-$root/build-windows/wine-template}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

work="$(mktemp -d /tmp/quendrix-wine.XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 "${QUENDRIX_WINE_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY="$display"

make_template() {
  local tmp="$template.new.$$"
  rm -rf "$tmp"
  WINEPREFIX="$tmp" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX="$tmp" wineserver -w || true
  mkdir -p "$tmp/drive_c/windows/Fonts"
  for f in /usr/share/wine/fonts/*; do ln -sf "$f" "$tmp/drive_c/windows/Fonts/$(basename "$f")"; done
  rm -rf "$template"
  mv "$tmp" "$template"
}
if [ ! -f "$template/system.reg" ]; then
  mkdir -p "$(dirname "$template")"
  make_template
fi
cp -a "$template" "$work/prefix"
export WINEPREFIX="$work/prefix"
# Without a window manager on the display (the unit tests run without one), Wine waits
# two seconds at every hidden window for a manager to withdraw it; unmanaged windows
# need no one: QUENDRIX_WINE_UNMANAGED=1 makes them so.
if [ -n "${QUENDRIX_WINE_UNMANAGED:-}" ]; then
  printf '\n[Software\\\\Wine\\\\X11 Driver] 0\n"Managed"="N"\n' >>"$WINEPREFIX/user.reg"
fi
"$@"
