# What the desktop benchmarks share: sourced by bench/linux_latency.sh,
# bench/linux_comparison.sh, bench/wine_latency.sh and
# bench/wine_comparison.sh after their options are read and $out is set.
mkdir -p "$out"

# Processes started in the background, ended on the way out; a script's own
# on_cleanup, where it has one, runs between the kill and the wait.
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    declare -F on_cleanup >/dev/null && on_cleanup
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

window_named() {  # title regex, seconds
    local id
    for _ in $(seq 1 $(( ${2:-15} * 20 ))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

gone() {  # window id, title regex: waits up to 5 s for the window to go
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "$2" 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.05
    done
    return 1
}

# On-CPU time of every thread of a process, in ns (scheduler statistics),
# and utime+stime in clock ticks; resident memory in KiB.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# Each thread's on-CPU time, "TID NS" sorted by TID (for join).
thread_ns() {
    local task
    for task in /proc/"$1"/task/*; do
        echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)"
    done | sort -k1,1
}
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

# UDP 3075 captured on the player's side of the veth pair of
# tests/netns/with_beacon.sh: stamped by the adapter where it can, else by
# the kernel as the packet passes; written out with each packet's bytes
# (tcpdump -x) so that bench/pair.py pairs every answer with its own probe.
veth=$(ip -o link show 2>/dev/null | awk -F': ' '$2 != "lo" { sub(/@.*/, "", $2); print $2; exit }')
stamp=(-j adapter_unsynced)
tcpdump -i "$veth" -J 2>/dev/null | grep -q adapter_unsynced || stamp=()
capture_start() {  # file stem
    tcpdump -i "$veth" "${stamp[@]}" --time-stamp-precision=micro -n -U -w "$out/$1.pcap" udp port 3075 \
        2>"$out/$1.log" &
    capture_pid=$!
    pids+=($capture_pid)
    for _ in $(seq 1 100); do grep -q listening "$out/$1.log" 2>/dev/null && break; sleep 0.05; done
}
capture_stop() {  # file stem
    # Time for the answer to the last probe, however late the beacon holds it.
    sleep "$(awk -v ms="${KESTROVA_BEACON_DELAY_MS:-0}" 'BEGIN { print 0.3 + ms / 1000 }')"
    kill "$capture_pid" 2>/dev/null
    wait "$capture_pid" 2>/dev/null
    tcpdump -r "$out/$1.pcap" -n -tt -x --time-stamp-precision=micro >"$out/$1.txt" 2>/dev/null
}

# Wine: the prefix made by bench/run.sh (WINEPREFIX), its server started here
# (wineserver -p) so that Wine's sockets are made in this namespace; $server
# is its process, ended on the way out. Wine's helpers (services, explorer)
# are up before anything is timed.
wine_start() {
    export WINEDEBUG=-all
    on_cleanup() { wineserver -k 2>/dev/null; }
    # BENCH_SERVER_TRACE=FILE: every request to the server, into FILE
    # (bench/wine_server_calls.sh counts them); the figures are then slower.
    if [ -n "${BENCH_SERVER_TRACE:-}" ]; then wineserver -p -d1 2>"$BENCH_SERVER_TRACE"; else wineserver -p; fi
    server=
    local pid
    for _ in $(seq 1 100); do
        for pid in $(pgrep wineserver); do
            grep -qzs "^WINEPREFIX=$WINEPREFIX\$" "/proc/$pid/environ" && server=$pid
        done
        [ -n "$server" ] && break
        sleep 0.05
    done
    [ -n "$server" ] || fail "no wineserver for the prefix"
    wine cmd /c exit >/dev/null 2>&1
}

# Starts Kestrova.exe and waits for its main window: $main, and $program_pid
# from the window's _NET_WM_PID (wine's own process is only a loader).
wine_open_main() {  # exe
    xdotool keyup Escape Return Down Home End ctrl shift 2>/dev/null
    wine "$1" >"$out/program.log" 2>&1 &
    pids+=($!)
    main=$(window_named '^Kestrova\[' 60) || fail "no main window"
    program_pid=$(xprop -id "$main" _NET_WM_PID | awk '{ print $3 }')
    sleep 0.5
}

# In Kestrova.exe's main window: selects row N (from 0) from the keyboard
# and right-clicks it where the screen shows it highlighted.
wine_right_click_row() {  # row
    local rows i
    xdotool mousemove --window "$main" 60 60 click 1
    sleep 0.2
    xdotool key Home
    for i in $(seq 1 "$1"); do xdotool key Down; done
    sleep 0.3
    rows=$(import -window "$main" png:- 2>/dev/null | convert png:- -crop 1x400+30+0 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $5 > 150 && $3 < 100 { print $2 }')
    [ -n "$rows" ] || fail "no highlighted row"
    xdotool mousemove --window "$main" 30 $(( ($(echo "$rows" | head -1) + $(echo "$rows" | tail -1)) / 2 )) click 3
    sleep 0.5
}
