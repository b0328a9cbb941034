#!/bin/bash
# The comparison of all regions end to end: Kestrova.exe under Wine probes the
# thirteen regions by their real host names, which the player namespace's
# hosts file leads to thirteen beacon addresses, each answering after a delay
# of its own (one silent, one answering every other probe); the table is
# copied with Ctrl+C and checked, then the best row is locked from its pop-up.
#
#   e2e_comparison.sh PATH/Kestrova.exe   (WINEPREFIX and DISPLAY set, no
#                                          wineserver running for the prefix)
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${KESTROVA_WINE_WORK:-$(mktemp -d)}

for tool in ip xclip g++ python3; do
    command -v $tool >/dev/null || { echo "e2e_comparison.sh: $tool missing, skipped"; exit 77; }
done
responder=$work/beacon_responder
if [ ! -x "$responder" ] || [ "$root/tests/beacon_responder.cpp" -nt "$responder" ]; then
    g++ -std=c++20 -O1 -o "$responder" "$root/tests/beacon_responder.cpp" || exit 1
fi

# In catalogue order, eastus first: 15 ms to 135 ms in steps of 10 out of
# order, southafricanorth silent, westus answering every other probe.
bash "$root/tests/netns/with_beacon.sh" --responder "$responder" \
    --regions "65,45,95,25/2,115,35,15,-,85,55,135,105,75" -- \
    bash "$here/e2e_comparison_player.sh" "$exe"
