#!/bin/bash
# The latency test end to end: Kestrova.exe under Wine probes a region by its
# real host name, which the player namespace's hosts file leads to a beacon
# responder in a namespace of its own; the answer lines are copied out of
# resultBox as a user would and checked.
#
#   e2e_latency.sh PATH/Kestrova.exe   (WINEPREFIX and DISPLAY set, no
#                                       wineserver running for the prefix)
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${KESTROVA_WINE_WORK:-$(mktemp -d)}

for tool in ip xclip g++; do
    command -v $tool >/dev/null || { echo "e2e_latency.sh: $tool missing, skipped"; exit 77; }
done
[ -x "$root/tests/netns/with_beacon.sh" ] || [ -f "$root/tests/netns/with_beacon.sh" ] ||
    { echo "e2e_latency.sh: no namespace wrapper, skipped"; exit 77; }
responder=$work/beacon_responder
if [ ! -x "$responder" ]; then
    g++ -std=c++20 -O1 -o "$responder" "$root/tests/beacon_responder.cpp" || exit 1
fi

# Every answer is held 30 ms, so every delay shown is at least that.
bash "$root/tests/netns/with_beacon.sh" --responder "$responder" --delay-ms 30 -- \
    bash "$here/e2e_latency_player.sh" "$exe"
