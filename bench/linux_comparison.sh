#!/bin/bash
# The comparison of all regions in the real Linux program on a virtual
# desktop, driven with xdotool, inside the player namespace of
# tests/netns/with_beacon.sh --regions (run by bench/run.sh through
# tests/qt/alone.sh and tests/qt/with_desktop.sh).
#
#   linux_comparison.sh --program PATH --tools DIR --out DIR [--runs 5] [--count 100000]
#
# Leaves in DIR, for each run N: run_N/capture.txt (UDP 3075 on the player's
# veth, tcpdump -tt -x), run_N/table.txt (the table as Ctrl+C copies it once
# the comparison is over), run_N/cpu.txt ("cpu_ns C opening_ns O menu_ns M": on-CPU
# time of the program from choosing the command to 12.5 s after the window
# showed, the final state being reached at 11 s, idle after it; O the part
# up to 0.5 s after the window showed, before the first round; M the
# menu's keys before the command, apart). Then, in
# DIR/comparison.txt:
#   ping_idle ... / ping_flood ...   key press to reaction (xwatch) with the
#                              window open, before and during a flood of
#                              COUNT datagrams from a stranger to port 3075
#   flood ...                  what bench/flood sent
#   rss_kb open O closed C flood F after_flood A   resident memory of the
#                              program: main window only, after the runs,
#                              at the end of the flood, after closing
# With BENCH_PERF set, run_1/perf.data: the program's profile over the first
# comparison (perf record, DWARF call graphs; its figures are not then the
# program's alone).
set -u
program= tools= out= runs=5 count=100000
while [ $# -gt 0 ]; do
    case "$1" in
        --program) program=$2; shift 2 ;;
        --tools) tools=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        *) echo "linux_comparison.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
. "$(dirname "$0")/common.sh"
title='^R6S全部区域延迟对比$'

"$program" >"$out/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
main=$(window_named '^Kestrova\[') || fail "no main window"
timeout 5 xdotool windowactivate --sync "$main"
sleep 0.5
rss_open=$(rss_kb "$program_pid")

open_comparison() {  # prints the window id; leaves the CPU reading before the choice in ns_before
    timeout 5 xdotool windowactivate --sync "$main"
    xdotool mousemove --window "$main" 40 60 click 3
    sleep 0.7
    # The menu's keys up to the command are timed apart.
    ns_menu=$(cpu_ns "$program_pid")
    xdotool key Down Down Down
    sleep 0.3
    ns_before=$(cpu_ns "$program_pid")
    xdotool key Return
}

for run in $(seq 1 "$runs"); do
    mkdir -p "$out/run_$run"
    capture_start "run_$run/capture"
    perf_pid=
    if [ -n "${BENCH_PERF:-}" ] && [ "$run" = 1 ]; then
        perf record -F 4999 --call-graph dwarf,16384 -p "$program_pid" -o "$out/run_1/perf.data" >/dev/null 2>&1 &
        perf_pid=$!
        sleep 0.5
    fi
    open_comparison
    comparison=$(window_named "$title" 10) || fail "no comparison window"
    # The window opened and its names looked up; the first round at 1 s.
    sleep 0.5
    ns_open=$(cpu_ns "$program_pid")
    # Ten rounds, the final second, and a margin.
    sleep 12
    ns_after=$(cpu_ns "$program_pid")
    [ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid"
    echo "cpu_ns $((ns_after - ns_before)) opening_ns $((ns_open - ns_before)) menu_ns $((ns_before - ns_menu))" >"$out/run_$run/cpu.txt"
    capture_stop "run_$run/capture"
    timeout 5 xdotool windowactivate --sync "$comparison"
    xdotool key ctrl+c
    for _ in $(seq 1 20); do
        xclip -o -selection clipboard >"$out/run_$run/table.txt" 2>/dev/null && grep -q 测试结束 "$out/run_$run/table.txt" && break
        sleep 0.1
    done
    xdotool key Escape
    gone "$comparison" "$title" || fail "Escape did not close the comparison"
    sleep 0.3
done
# The copies leave the table with the program as the clipboard: take it back
# so that only the windows' own memory is weighed.
printf x | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
pids+=($!)
sleep 0.3
rss_closed=$(rss_kb "$program_pid")
: >"$out/comparison.txt"

# A flood from a stranger while the window is open: key presses keep being
# answered, and memory comes back once the window is closed.
open_comparison
comparison=$(window_named "$title" 10) || fail "no comparison window"
sleep 1.5
timeout 5 xdotool windowactivate --sync "$comparison"
echo "ping_idle $("$tools/xwatch" ping "$comparison" 40 50 Right)" >>"$out/comparison.txt"
"$tools/xwatch" ping "$comparison" 20000 10 Right >"$out/ping.txt" &
watch_pid=$!
pids+=($watch_pid)
sleep 0.2
echo "flood $("$tools/flood" "$count" 3075)" >>"$out/comparison.txt"
rss_flood=$(rss_kb "$program_pid")
kill -TERM "$watch_pid" 2>/dev/null
wait "$watch_pid" 2>/dev/null
echo "ping_flood $(cat "$out/ping.txt")" >>"$out/comparison.txt"
timeout 5 xdotool windowactivate --sync "$comparison"
xdotool key Escape
gone "$comparison" "$title" || fail "Escape did not close the comparison after the flood"
sleep 1
rss_after=$(rss_kb "$program_pid")
echo "rss_kb open $rss_open closed $rss_closed flood $rss_flood after_flood $rss_after" >>"$out/comparison.txt"
timeout 5 xdotool windowactivate --sync "$main"
xdotool key Escape
wait "$program_pid"
exit 0
