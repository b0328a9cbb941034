#!/bin/bash
# Kestrova's benchmarks, side by side in one run, as one table:
#   - delay accuracy: the delays the program shows against the wire round
#     trips of the same probes in a player-side capture, five whole tests per
#     condition (beacon holding its answers 20 ms; 80 ms; 20 ms with its name
#     looked up through a DNS server that answers after 150 ms; 1,500 ms, so
#     that every answer arrives after the next probe left), the Linux build
#     and Kestrova.exe under Wine, each beside its minimal client
#     (bench/posix_probe.c, bench/winsock_probe.c) timed the same way;
#   - the CPU time of one whole latency test, median of the five;
#   - start-up time and resident memory against minimal programs (Qt 6, and
#     Win32 under the same Wine); the size and DLL imports of Kestrova.exe;
#   - a flood of 100,000 stranger datagrams into an open LatencyWindow;
#   - the comparison of all regions against thirteen beacons within 2.4 ms
#     of each other, both builds: each median against its region's wire
#     round trips, the order against the wire's, the CPU of a whole
#     comparison (median of 5 runs); on Linux also key presses during a
#     flood while its window is open and memory after closing it
#     (bench/linux_comparison.sh, bench/wine_comparison.sh).
#
#   bash bench/run.sh [--keep] [--skip-wine] [--skip-linux] [--comparison-only] [--flood-count N] [--runs N]
#                     [--comparison-runs N]
#
# Needs root (network namespaces), Xvfb, openbox, xdotool, xclip, ImageMagick,
# tcpdump, Wine and mingw-w64; it installs the missing Debian packages with
# apt-get. Uses the builds in build/linux and build/windows (made when
# missing) and builds its own tools in build/bench. Takes about 25 minutes.
# Not part of the test suite.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
tools=$root/build/bench
keep=0 wine_too=1 linux_too=1 latency_too=1 flood_count=100000 runs=5 comparison_runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --keep) keep=1; shift ;;
        --skip-wine) wine_too=0; shift ;;
        --skip-linux) linux_too=0; shift ;;
        --comparison-only) latency_too=0; shift ;;
        --flood-count) flood_count=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --comparison-runs) comparison_runs=$2; shift 2 ;;
        *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root for network namespaces" >&2; exit 1; }

need=()
for pair in Xvfb:xvfb openbox:openbox xdotool:xdotool xclip:xclip import:imagemagick xprop:x11-utils \
            tcpdump:tcpdump ip:iproute2 cmake:cmake ninja:ninja-build g++:g++ python3:python3; do
    command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
[ -e /usr/include/X11/extensions/XTest.h ] || need+=(libxtst-dev)
[ -e /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
pkg-config --exists Qt6Widgets 2>/dev/null || need+=(qt6-base-dev)
if [ $wine_too = 1 ]; then
    command -v wine >/dev/null || need+=(wine wine64)
    command -v x86_64-w64-mingw32-gcc >/dev/null || need+=(mingw-w64)
fi
if [ ${#need[@]} -gt 0 ]; then
    echo "== installing ${need[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null || exit 1
fi

echo "== building"
program=$root/build/linux/programs/kestrova
# BENCH_EXE measures another build of Kestrova.exe (one kept aside, say).
exe=${BENCH_EXE:-$root/build/windows/bin/Kestrova.exe}
if [ ! -x "$program" ]; then
    (cd "$root" && cmake --preset linux >/dev/null && cmake --build --preset linux -j2 --target kestrova) || exit 1
fi
if [ $wine_too = 1 ] && [ ! -f "$exe" ]; then
    (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target Kestrova) || exit 1
fi
mkdir -p "$tools"
g++ -std=c++20 -O1 -o "$tools/beacon_responder" "$root/tests/beacon_responder.cpp" &&
    gcc -O2 -Wall -o "$tools/xwatch" "$here/xwatch.c" -lX11 -lXtst &&
    gcc -O2 -Wall -o "$tools/flood" "$here/flood.c" &&
    gcc -O2 -Wall -o "$tools/posix_probe" "$here/posix_probe.c" &&
    g++ -O2 -fPIC -o "$tools/minimal_qt" "$here/minimal_qt.cpp" $(pkg-config --cflags --libs Qt6Widgets) || exit 1
if [ $wine_too = 1 ]; then
    x86_64-w64-mingw32-gcc -O2 -mwindows -municode -o "$tools/minimal_win32.exe" "$here/minimal_win32.c" -lcomctl32 &&
        x86_64-w64-mingw32-gcc -O2 -o "$tools/winsock_probe.exe" "$here/winsock_probe.c" -lws2_32 || exit 1
fi

work=$(mktemp -d /tmp/kestrova-bench.XXXXXX)
echo "started $(date -u '+%Y-%m-%d_%H:%M_UTC') load_start $(cut -d' ' -f1 /proc/loadavg) cores $(nproc)" >"$work/run.txt"
# The machine's load over the run (the one-minute average, every 30 s).
while sleep 30; do cut -d' ' -f1 /proc/loadavg; done >"$work/load.txt" &
load_pid=$!
cleanup() {
    kill "$load_pid" 2>/dev/null
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k 2>/dev/null
        local pid
        for pid in $(grep -lzs "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
            case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in */wine*) kill -9 "$pid" 2>/dev/null ;; esac
        done
    fi
    [ $keep = 1 ] && echo "run.sh: results kept in $work" || rm -rf "$work"
}
trap cleanup EXIT

beacon() {  # condition (20, 80: the beacon's delay in ms; dns: 20 ms, the name from a DNS server
            # holding its answers 150 ms; late: 1,500 ms), seconds, command...
    local condition=$1 seconds=$2 extra=()
    shift 2
    local delay=$condition
    if [ "$condition" = dns ]; then delay=20 extra=(--dns-delay-ms 150); fi
    if [ "$condition" = late ]; then delay=1500; fi
    timeout $((seconds + 60)) bash "$root/tests/netns/with_beacon.sh" --responder "$tools/beacon_responder" \
        --delay-ms "$delay" "${extra[@]}" --seconds "$seconds" -- "$@"
}
conditions=(20 80 dns late)
# A step once more when it left no result, three tries at most: the machine
# is shared, and steps have lost their X display or been ended from outside
# while other developers' runs went on. Every failed try is said here and
# counted in the table.
step() {  # folder, file in it, text that file must hold once the step is done, command...
    local folder=$1 file=$2 text=$3 try
    shift 3
    for try in 1 2 3; do
        "$@"
        grep -qs "$text" "$folder/$file" && return 0
        echo "== $(basename "$folder"): no result (try $try of 3)"
        basename "$folder" >>"$work/repeated.txt"
        [ $try -lt 3 ] && rm -rf "$folder"
    done
    return 1
}
# Thirteen beacons within 2.4 ms of each other, in an order that is not the
# catalogue's (which the ranking falls back on).
regions=31.2,30.4,32.2,30.0,31.8,30.8,32.4,31.0,30.2,31.6,30.6,32.0,31.4
comparison() {  # script, options...
    timeout 400 bash "$root/tests/netns/with_beacon.sh" --responder "$tools/beacon_responder" --seconds 340 \
        --regions "$regions" -- "$@" 2>&1 | grep -v '^beacon_responder:'
}
alone=(bash "$root/tests/qt/alone.sh")
# Every virtual desktop of the run is reachable only from inside it: the X
# server's socket file goes to a folder of its own (a private mount over
# /tmp/.X11-unix; Xvfb still takes a display number no one else holds, by
# the lock files in /tmp), and its abstract socket lives in the network
# namespace of the run (the start-up run gets an empty one). Otherwise a
# program of another developer on this machine whose DISPLAY names the same
# number finds the benchmark's server through the socket file, and draws its
# windows and sends its key presses there.
desktop=(unshare --mount --propagation private sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec "$@"' \
    desktop bash "$root/tests/qt/with_desktop.sh" --)

if [ $linux_too = 1 ] && [ $latency_too = 1 ]; then
for condition in "${conditions[@]}"; do
    for run in $(seq 1 "$runs"); do
        echo "== Linux: latency test $run of $runs, condition $condition, captured"
        step "$work/linux_${condition}_$run" shown.txt 参考 \
            beacon "$condition" 120 "${alone[@]}" "${desktop[@]}" bash "$here/linux_latency.sh" --program "$program" \
            --tools "$tools" --out "$work/linux_${condition}_$run" --mode accuracy 2>&1 |
            grep -v '^beacon_responder:\|^slow_dns:'
    done
done

echo "== Linux: start-up and memory against a minimal Qt program ($runs runs each)"
timeout 300 unshare --net "${alone[@]}" "${desktop[@]}" bash "$here/startup.sh" --tools "$tools" --runs "$runs" \
    kestrova 'Kestrova[' "$program" minimal KestrovaBenchMinimal "$tools/minimal_qt" \
    minimal_cjk 'KestrovaBenchMinimal[' "$tools/minimal_qt --cjk" >"$work/startup_linux.txt"

echo "== Linux: a flood of $flood_count datagrams into LatencyWindow"
echo "$flood_count" >"$work/flood_count.txt"
step "$work/flood" rss.txt rss_after_kb \
    beacon 20 600 "${alone[@]}" "${desktop[@]}" bash "$here/linux_latency.sh" --program "$program" \
    --tools "$tools" --out "$work/flood" --mode flood --count "$flood_count" 2>&1 | grep -v '^beacon_responder:'
fi

if [ $linux_too = 1 ]; then
    echo "== Linux: the comparison of all regions against thirteen beacons ($comparison_runs runs), then a flood"
    step "$work/comparison_linux" comparison.txt rss_kb \
        comparison "${alone[@]}" "${desktop[@]}" bash "$here/linux_comparison.sh" --program "$program" --tools "$tools" \
        --out "$work/comparison_linux" --runs "$comparison_runs" --count "$flood_count"
fi

if [ $wine_too = 1 ]; then
    stat -c %s "$exe" >"$work/exe_size.txt"
    x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ' >"$work/exe_imports.txt"
    echo "== Wine: a fresh prefix"
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # The prefix's user folders as real folders, not links to this home.
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
    for condition in "${conditions[@]}"; do
        [ $latency_too = 1 ] || break
        for run in $(seq 1 "$runs"); do
            extra=()
            [ "$condition" = 20 ] && [ "$run" = 1 ] && extra=(--startup-runs "$runs")
            echo "== Wine: Winsock client and Kestrova.exe $run of $runs, condition $condition${extra[*]:+, then start-up and memory}"
            step "$work/wine_${condition}_$run" shown.txt 参考 \
                beacon "$condition" 300 "${desktop[@]}" bash "$here/wine_latency.sh" --exe "$exe" --tools "$tools" \
                --out "$work/wine_${condition}_$run" "${extra[@]}" 2>&1 | grep -v '^beacon_responder:\|^slow_dns:'
        done
    done
    echo "== Wine: the comparison of all regions against thirteen beacons ($comparison_runs runs)"
    step "$work/comparison_wine" "run_$comparison_runs/table.txt" 测试结束 \
        comparison "${desktop[@]}" bash "$here/wine_comparison.sh" --exe "$exe" --out "$work/comparison_wine" \
        --runs "$comparison_runs"
fi

echo "ended $(date -u '+%Y-%m-%d_%H:%M_UTC') load_end $(cut -d' ' -f1 /proc/loadavg)" >>"$work/run.txt"
echo
python3 "$here/table.py" "$work" "$runs"
