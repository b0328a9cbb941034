#!/bin/bash
# Start-up time and resident memory of two programs, taken in turns on the
# same display: the time from exec to the main window being mapped (xwatch
# map) and VmRSS of the window's process (_NET_WM_PID) 1 s after it is shown.
# Each program is then ended by its PID.
#
#   startup.sh --tools DIR --runs N NAME TITLE COMMAND [NAME TITLE COMMAND]...
#
# COMMAND is one word list in a string (split on spaces). Prints one line per
# run: "NAME ms rss_kb".
set -u
tools= runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --tools) tools=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 3 ] && [ $(($# % 3)) = 0 ] || { echo "usage: startup.sh --tools DIR --runs N NAME TITLE COMMAND..." >&2; exit 2; }
names=() titles=() commands=()
while [ $# -gt 0 ]; do
    names+=("$1") titles+=("$2") commands+=("$3")
    shift 3
done

for run in $(seq 1 "$runs"); do
    for k in "${!names[@]}"; do
        read -r -a command <<<"${commands[$k]}"
        line=$("$tools/xwatch" map "${titles[$k]}" -- "${command[@]}" 2>/dev/null) || { echo "${names[$k]} fail 0"; continue; }
        read -r ms pid window <<<"$line"
        sleep 1
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        echo "${names[$k]} $ms ${rss:-0}"
        kill "$pid" 2>/dev/null
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null
        # The window gone before the next start.
        for _ in $(seq 1 100); do
            xdotool search --onlyvisible --name "^$(printf '%s' "${titles[$k]}" | sed 's/[][\.*^$]/\\&/g')" >/dev/null 2>&1 || break
            sleep 0.05
        done
        sleep 0.3
    done
done
