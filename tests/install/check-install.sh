#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and checks what a desktop needs: the
# program, a valid desktop entry, the icon at every theme size and valid metainfo.
set -euo pipefail
build="$1"
id="invalid.quendrix.Quendrix"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/quendrix" ] || fail "no executable"
desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -q "^Exec=quendrix$" "$desktop" || fail "desktop entry does not start quendrix"
grep -q "^Icon=$id$" "$desktop" || fail "desktop entry names another icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for s in 16 32 48 256; do
  png="$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png"
  [ -f "$png" ] || fail "no ${s}px icon"
  [ "$(identify -format '%wx%h' "$png")" = "${s}x${s}" ] || fail "${s}px icon has another size"
done
meta="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$meta" ] || fail "no metainfo"
appstreamcli validate --no-net "$meta" || fail "metainfo does not validate"
echo "installed and valid: $prefix"
