#!/bin/bash
# The release command, run twice on the same source: in two folders whose
# paths differ in length, one after the other, it must give the same
# Kestrova.exe and the same zip, byte for byte, and the zip's SHA256SUMS must
# hold for the files beside it.
#
#   reproducible.sh SOURCE_FOLDER
#
# The source is the git checkout's files as they are in the working tree
# (tracked ones and new ones not ignored), so a change is tested before it is
# committed. Exits 77 (skipped) without the mingw-w64 compiler or git.
set -euo pipefail
src=$(cd "${1:?usage: reproducible.sh SOURCE_FOLDER}" && pwd)

for tool in x86_64-w64-mingw32-g++-posix git cmake ninja; do
    command -v "$tool" >/dev/null || { echo "reproducible.sh: $tool missing, skipped"; exit 77; }
done
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "reproducible.sh: $src is no git checkout, skipped"; exit 77; }

work=$(mktemp -d /tmp/kestrova-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A clone would take the commit's time from git; the copies have no .git.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}

copies=("$work/a" "$work/second-copy-at-a-much-longer-path/kestrova-source")
for dir in "${copies[@]}"; do
    mkdir -p "$dir"
    # Files deleted from the working tree but still tracked are left out.
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf -) | tar -xf - -C "$dir"
    echo "reproducible.sh: release build in $dir"
    if ! bash "$dir/tools/release.sh" >"$dir.log" 2>&1; then
        cat "$dir.log"
        echo "reproducible.sh: the release command failed in $dir" >&2
        exit 1
    fi
done

a=${copies[0]} b=${copies[1]}
zips=("$a"/dist/Kestrova-*-win64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || { echo "reproducible.sh: no one zip in $a/dist" >&2; exit 1; }
zip=dist/$(basename "${zips[0]}")
exe=build/release/bin/Kestrova.exe
status=0
cmp "$a/$exe" "$b/$exe" || status=1
cmp "$a/$zip" "$b/$zip" || status=1
if [ $status != 0 ]; then
    echo "reproducible.sh: the two builds differ" >&2
    exit 1
fi

# The four files, in their order, and their sums.
names=$(/usr/bin/python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$a/$zip")
expected="Kestrova.exe 使用说明.txt LICENSE SHA256SUMS"
[ "$names" = "$expected" ] || { echo "reproducible.sh: the zip holds '$names', not '$expected'" >&2; exit 1; }
/usr/bin/python3 -m zipfile -e "$a/$zip" "$work/unpacked"
(cd "$work/unpacked" && sha256sum --quiet -c SHA256SUMS) || { echo "reproducible.sh: SHA256SUMS does not hold" >&2; exit 1; }

echo "reproducible.sh: both builds are the same:"
(cd "$a" && sha256sum "$exe" "$zip")
