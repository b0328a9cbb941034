#!/bin/bash
# The comparison of all regions in Kestrova.exe under Wine, inside the player
# namespace of tests/netns/with_beacon.sh --regions and on a virtual desktop
# (tests/qt/with_desktop.sh), with WINEPREFIX set to a prefix made by
# bench/run.sh whose server is not running (wine_start in bench/common.sh
# starts it here).
#
#   wine_comparison.sh --exe Kestrova.exe --out DIR [--runs 5]
#
# Leaves in DIR, for each run N: run_N/capture.txt (UDP 3075 on the player's
# veth, tcpdump -tt -x), run_N/table.txt (the table as Ctrl+C copies it once
# the comparison is over), run_N/cpu.txt ("cpu_ns C opening_ns O
# wineserver_ns W menu_ns M": on-CPU time of Kestrova.exe from choosing the command (the menu's Return) to
# 12.5 s after the window showed, the final state being reached at 11 s; O
# the part up to 0.5 s after the window showed, before the first round; W
# the prefix's wineserver over the same span, apart; M the menu's keys up to
# the command, apart), run_N/threads.txt
# (each thread of Kestrova.exe, "TID NS": its on-CPU time over that span;
# threads that ended within it are missing). With BENCH_PERF set,
# run_1/perf.data: Kestrova.exe's profile over the rounds of the first
# comparison (perf record -g; its figures are not then the program's alone).
set -u
exe= out= runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --exe) exe=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "wine_comparison.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
. "$(dirname "$0")/common.sh"
wine_start
title='^R6S全部区域延迟对比$'

wine_open_main "$exe"
for run in $(seq 1 "$runs"); do
    mkdir -p "$out/run_$run"
    capture_start "run_$run/capture"
    # Any row: the command works with or without one. The third item.
    timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null
    wine_right_click_row 1
    # The menu's keys up to the command (the player's, not the comparison's)
    # are timed apart.
    ns_menu=$(cpu_ns "$program_pid")
    xdotool key Down Down Down
    sleep 0.3
    ns_before=$(cpu_ns "$program_pid") server_before=$(cpu_ns "$server")
    thread_ns "$program_pid" >"$out/run_$run/threads_before.txt"
    xdotool key Return
    comparison=$(window_named "$title" 10) || fail "no comparison window"
    # The window opened and its names looked up; the first round at 1 s.
    sleep 0.5
    ns_open=$(cpu_ns "$program_pid")
    perf_pid=
    if [ -n "${BENCH_PERF:-}" ] && [ "$run" = 1 ]; then
        perf record -F 4999 -g -p "$program_pid" -o "$out/run_1/perf.data" >/dev/null 2>&1 &
        perf_pid=$!
    fi
    # Ten rounds, the final second, and a margin.
    sleep 12
    [ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid"
    ns_after=$(cpu_ns "$program_pid") server_after=$(cpu_ns "$server")
    thread_ns "$program_pid" | join -a2 -e0 -o 0,1.2,2.2 "$out/run_$run/threads_before.txt" - |
        awk '{ print $1, $3 - $2 }' >"$out/run_$run/threads.txt"
    echo "cpu_ns $((ns_after - ns_before)) opening_ns $((ns_open - ns_before)) wineserver_ns $((server_after - server_before)) menu_ns $((ns_before - ns_menu))" >"$out/run_$run/cpu.txt"
    capture_stop "run_$run/capture"
    # A click on the window's bare client area (the status line lets clicks
    # through) gives its list the keys without touching the selection.
    timeout 5 xdotool windowactivate --sync "$comparison" 2>/dev/null
    xdotool mousemove --window "$comparison" 320 325 click 1
    sleep 0.3
    xdotool key ctrl+c
    for _ in $(seq 1 20); do
        xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$out/run_$run/table.txt" &&
            grep -q 测试结束 "$out/run_$run/table.txt" && break
        sleep 0.1
    done
    xdotool key Escape
    gone "$comparison" "$title" || fail "Escape did not close the comparison"
    sleep 0.3
done
timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape
for _ in $(seq 1 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
kill "$program_pid" 2>/dev/null
exit 0
