#!/bin/bash
# Kestrova's release command, on a Debian machine: installs what is missing
# (Debian packages only), builds Kestrova.exe (the "windows" preset: Release,
# cross-built with mingw-w64) in build/release, and writes
# dist/Kestrova-<version>-win64.zip with Kestrova.exe, 使用说明.txt (the
# players' guide from the README), LICENSE and SHA256SUMS. Prints the zip's
# path and its sha256.
#
# The same commit gives the same zip, byte for byte, in any folder and at any
# time: the binary holds no path and no time (CMakeLists.txt), and every file
# in the zip carries the commit's time, mode 0644, in a fixed order. The time
# is $SOURCE_DATE_EPOCH when set, otherwise the commit's (git log).
# tests/release/reproducible.sh checks this.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix python3 git)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "release.sh: installing ${missing[*]}"
    sudo=
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "release.sh: run as root, or install: ${missing[*]}" >&2; exit 1; }
        sudo=sudo
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# Nothing of the caller's environment reaches the build or the zip.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS CMAKE_TOOLCHAIN_FILE CMAKE_GENERATOR CMAKE_BUILD_TYPE
export LC_ALL=C.UTF-8 TZ=UTC
umask 022
python=/usr/bin/python3  # Debian's, with Debian's zlib: the same deflate everywhere

# The version, as CMakeLists.txt sets it.
version=$(sed -n 's/^project(Kestrova VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no 'project(Kestrova VERSION x.y.z ...)' in CMakeLists.txt" >&2; exit 1; }

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
        echo "release.sh: not a git checkout; set SOURCE_DATE_EPOCH to the source's time" >&2
        exit 1
    }
fi
export SOURCE_DATE_EPOCH
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1 &&
    [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: note: the working tree has changes that are not committed; this zip is not the commit's" >&2
fi

build=build/release
rm -rf "$build"
cmake --preset windows -B "$build" -DKESTROVA_TESTS=OFF
cmake --build "$build" -j2 --target Kestrova

stage=$build/zip
mkdir -p "$stage" dist
cp "$build/bin/Kestrova.exe" LICENSE "$stage/"
"$python" tools/release_files.py guide README.md "$version" "$stage/使用说明.txt"
files=(Kestrova.exe 使用说明.txt LICENSE)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
zip=dist/Kestrova-$version-win64.zip
"$python" tools/release_files.py zip "$SOURCE_DATE_EPOCH" "$zip" \
    "$stage/Kestrova.exe" "$stage/使用说明.txt" "$stage/LICENSE" "$stage/SHA256SUMS"

echo "release.sh: $root/$zip"
echo "release.sh: sha256 $(sha256sum "$zip" | cut -d' ' -f1)"
