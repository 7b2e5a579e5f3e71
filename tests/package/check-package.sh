#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (scripts/package.sh, from a copy of the
# working tree in a temporary folder), checks it with lintian, installs it with apt,
# starts /usr/bin/quendrix on its own Xvfb display with openbox, closes the window and
# checks that the settings went to the user's copy, since /usr/bin is not the user's to
# write. Then it removes the package again, with whatever apt installed for it, on every
# path out of this script.
# Installing needs root, or sudo without a password; without either the test is skipped.
# A quendrix that is already installed is left alone: the test refuses to run, since it
# would take that one away.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
title="Quendrix by QOR 06/2008"
SKIP=77

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "SKIP: installing the package needs root or sudo without a password"
  exit $SKIP
fi
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)

fail() { echo "FAIL: $*" >&2; exit 1; }
status() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | tr -d ' ' || true; }

present="$(status quendrix)"
if [ -n "$present" ] && [ "$present" != "un" ] && [ "$present" != "pn" ]; then
  fail "a quendrix package is already on this machine (dpkg state '$present'," \
       "version $(dpkg-query -W -f='${Version}' quendrix)). This test installs and removes" \
       "its own and would take that one away: remove it first (apt purge quendrix)."
fi
if [ -e /usr/bin/quendrix ]; then
  fail "/usr/bin/quendrix exists without a package (an install into /usr?). This test" \
       "installs the package there and removes it again: remove that program first."
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/quendrix-package.XXXXXX")"
# apt reads the local .deb as its unprivileged user _apt.
chmod 755 "$tmp"
installed=0
added=()
pids=()

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$installed" = 1 ]; then
    echo "== removing the package${added[*]:+ and what apt installed for it: ${added[*]}}"
    if ! "${APT[@]}" purge quendrix "${added[@]}"; then
      echo "FAIL: could not remove the package; remove it by hand: apt purge quendrix ${added[*]}" >&2
      rc=1
    fi
    left=()
    for p in quendrix "${added[@]}"; do
      s="$(status "$p")"
      [ -z "$s" ] || [ "$s" = "un" ] || [ "$s" = "pn" ] || left+=("$p ($s)")
    done
    if [ ${#left[@]} -gt 0 ] || [ -e /usr/bin/quendrix ]; then
      echo "FAIL: the machine is not as it was: still there: ${left[*]} $(ls /usr/bin/quendrix 2>/dev/null)" >&2
      rc=1
    fi
  fi
  rm -rf "$tmp"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start=$SECONDS
echo "== building the package"
"$root/scripts/package.sh" "$tmp/out"
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
arch="$(dpkg --print-architecture)"
deb="$tmp/out/quendrix_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"
echo "built in $((SECONDS - start)) s: $(stat -c %s "$deb") bytes," \
     "Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"

echo "== lintian"
# Errors and warnings fail the test; what lintian says besides is shown.
lintian --fail-on error,warning --info --pedantic "$tmp/out/quendrix_${version}_${arch}.changes" ||
  fail "lintian reports errors or warnings"
echo "lintian: no errors, no warnings"

echo "== installing with apt"
# Recommends (the portal and PipeWire of Wayland desktops) are left out: the test runs
# the program on X11, and every package less is one less to remove again.
mapfile -t added < <("${APT[@]}" install -s --no-install-recommends "$deb" |
                     sed -n 's/^Inst \([^ ]*\) .*/\1/p' | grep -vx quendrix || true)
installed=1
"${APT[@]}" install --no-install-recommends "$deb"
[ "$(status quendrix)" = "ii" ] || fail "the package is not installed after apt install"
for f in /usr/bin/quendrix /usr/share/applications/invalid.quendrix.Quendrix.desktop \
         /usr/share/metainfo/invalid.quendrix.Quendrix.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/invalid.quendrix.Quendrix.svg \
         /usr/share/man/man1/quendrix.1.gz /usr/share/doc/quendrix/copyright; do
  [ -f "$f" ] || fail "the package did not install $f"
done

echo "== starting /usr/bin/quendrix on Xvfb"
home="$tmp/home"
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
exec {fd}>"$tmp/display"
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec {fd}>&-
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
# The user's own environment: no XDG_CONFIG_HOME, so the copy goes to ~/.config.
RUN=(env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$(cat "$tmp/display")"
     HOME="$home" XDG_RUNTIME_DIR="$tmp/run" XDG_SESSION_TYPE=x11)
"${RUN[@]}" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  "${RUN[@]}" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"${RUN[@]}" /usr/bin/quendrix >"$tmp/quendrix.log" 2>&1 &
app=$!
pids+=($app)
window=""
for _ in $(seq 200); do
  window="$("${RUN[@]}" xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "quendrix ended early: $(cat "$tmp/quendrix.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named '$title' after 20 s: $(cat "$tmp/quendrix.log")"
sleep 1

echo "== closing the window"
"${RUN[@]}" wmctrl -i -c "$window"
for _ in $(seq 200); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "quendrix still runs 20 s after its window was closed"
code=0
wait "$app" || code=$?
[ "$code" = 0 ] || fail "quendrix ended with exit code $code: $(cat "$tmp/quendrix.log")"

ini="$home/.config/quendrix/kestrab4.ini"
[ -f "$ini" ] || fail "no settings in $ini: $(ls -R "$home")"
grep -q '^ZO=4' "$ini" || fail "the settings in $ini lack the zoom: $(cat "$ini")"
[ ! -e /usr/bin/kestrab4.ini ] || fail "the program wrote its settings into /usr/bin"
echo "settings written to ~/.config/quendrix/kestrab4.ini:"
cat "$ini"
echo "== package test passed in $((SECONDS - start)) s"
