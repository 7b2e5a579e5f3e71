#!/usr/bin/env bash
# Builds the Windows program and packs it: build-windows/quendrix-<version>-win64.zip
# with quendrix.exe and a short read-me. Unpacked anywhere, it runs as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh
version="$(sed -n 's/^project(Quendrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/quendrix-$version"
cp build-windows/quendrix.exe "$stage/quendrix-$version/"
# The read-me in Windows line ends and with a byte order mark, so that every Notepad shows
# its lines and its umlauts.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' data/windows/LIESMICH.txt; } > "$stage/quendrix-$version/LIESMICH.txt"
zip="$PWD/build-windows/quendrix-$version-win64.zip"
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" "quendrix-$version")
echo "$zip"
