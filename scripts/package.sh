#!/usr/bin/env bash
# Installs what is missing and builds the Debian package of Quendrix:
#   scripts/package.sh [FOLDER]
# The package (quendrix_<version>_<arch>.deb, its debug symbols, .buildinfo and .changes)
# lands in FOLDER, build-deb/ by default; install it with apt install ./build-deb/quendrix_*.deb.
# dpkg-buildpackage builds inside the source tree and writes its results beside it, so
# the build runs in a copy of the working tree's files (uncommitted changes included) in
# a temporary folder, and the source tree stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${1:-$root/build-deb}"
scripts/deps.sh package

version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quendrix-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
src="$work/quendrix-$version"
mkdir "$src"

# The project's own files: tracked ones and new ones git does not ignore; no build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) |
    tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$src" -xf -
fi

echo "== building quendrix $version in $src"
export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
(cd "$src" && dpkg-buildpackage -us -uc -b)

# Only this build's files stay in the folder, so that ./quendrix_*.deb names one package.
mkdir -p "$out"
shopt -s nullglob
rm -f "$out"/quendrix_*.deb "$out"/quendrix-dbgsym_*.deb "$out"/quendrix_*.buildinfo "$out"/quendrix_*.changes
mv "$work"/quendrix_*.deb "$work"/quendrix-dbgsym_*.deb "$work"/quendrix_*.buildinfo "$work"/quendrix_*.changes "$out"/
echo "== package:"
ls -l "$out"/quendrix_*.deb
