# Shared by the end-to-end runs: Kestrova.exe under Wine on an X display with
# a window manager, driven with xdotool as a user would. Sourced after the
# script has set $exe (Kestrova.exe, beside the test programs); expects
# WINEPREFIX and DISPLAY, and KESTROVA_SHOTS for the screenshots.

e2e_pids=()
e2e_failures=0
e2e_bin=$(cd "$(dirname "${exe:?}")" && pwd)

fail() { echo "FAIL: $*"; e2e_failures=$((e2e_failures + 1)); }
ok() { echo "ok: $*"; }

e2e_end() {
    local pid
    for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${e2e_pids[@]}"; do wait "$pid" 2>/dev/null; done
}

# A window manager for the title bars, unless one runs already.
start_window_manager() {
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        openbox >/dev/null 2>&1 &
        e2e_pids+=($!)
        for _ in $(seq 1 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.05
        done
    fi
}

# Wine takes the keys that X reports held when one of its windows gets the
# focus as pressed anew: a key left down by an earlier run would reach the
# program at its start (an Escape would close it at once).
release_keys() {
    xdotool keyup Escape Return Down Home End ctrl shift 2>/dev/null
}

# Starts the program after releasing the keys; its PID is left in
# $program_pid.
start_program() {  # exe
    release_keys
    WINEDEBUG=${E2E_WINEDEBUG:-err+all,fixme-all} wine "$1" >>"${KESTROVA_WINE_WORK:-/tmp}/program.log" 2>&1 &
    program_pid=$!
    e2e_pids+=($program_pid)
}

# The Wine user's folder (C:\users\<name>) in $user_folder, and in $root
# the game's settings folder under its Documents, made empty. A Documents
# still linked to the real home ends the run.
empty_settings_root() {
    user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -1)
    [ -L "$user_folder/Documents" ] && { echo "Documents is still a link to the real home"; exit 1; }
    root="$user_folder/Documents/My Games/Rainbow Six - Siege"
    rm -rf "$root"
}

# Escape in the main window ends the program, which must end with 0.
end_by_escape() {  # what to say when it did
    # The key goes to the window with the focus, which a box or a window
    # just closed may not have handed back yet: the main window is
    # activated before each press, and Escape pressed again (ten times at
    # most, half a second apart) until the program has ended. xdotool's
    # --sync waits for the window manager without end: each activation is
    # given five seconds.
    local _
    for _ in $(seq 1 10); do
        timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null
        xdotool key Escape
        for _ in $(seq 1 10); do
            kill -0 "$program_pid" 2>/dev/null || break 2
            sleep 0.05
        done
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end on Escape; its windows shown:"
        local id
        for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            echo "  $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" active=$(xdotool getactivewindow 2>/dev/null)"
        done
        echo "  X focus: $(xdotool getwindowfocus 2>/dev/null); the program's own view of its windows:"
        window_text --state | sed 's/^/  /'
        # With E2E_WINEDEBUG=+event: what Wine made of the window manager's
        # offers of the focus.
        grep -a "take focus" "${KESTROVA_WINE_WORK:-/tmp}/program.log" 2>/dev/null | tail -12 | cut -c1-300
        kill "$program_pid" 2>/dev/null
    fi
    wait "$program_pid"
    local code=$?
    forget_pid "$program_pid"
    if [ $code = 0 ]; then
        ok "${1:-ended with 0}"
    else
        fail "exit code $code"
        tail -20 "${KESTROVA_WINE_WORK:-/tmp}/program.log"
    fi
}

# A process of the run that has ended and been waited for.
forget_pid() {  # pid
    local pid kept=()
    for pid in "${e2e_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    e2e_pids=("${kept[@]}")
}

# Waits until a helper's output holds the word it says when it is ready.
wait_for_word() {  # file, word
    for _ in $(seq 1 100); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# Starts the program under a window manager and waits for its main window,
# whose id it leaves in $main; a main window that does not show ends the run.
start_main_window() {  # exe
    start_window_manager
    start_program "$1"
    main=$(find_window "Kestrova[右击]" 60) || {
        fail "the main window did not show"
        tail -20 "${KESTROVA_WINE_WORK:-/tmp}/program.log"
        exit 1
    }
    sleep 0.5
}

# The visible X window with exactly this title, waiting up to $2 seconds.
find_window() {
    local title=$1 seconds=${2:-20} id
    for _ in $(seq 0 $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "^$(printf '%s' "$title" | sed 's/[][\.*^$]/\\&/g')\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits until no visible window has this title.
wait_window_gone() {
    local title=$1
    for _ in $(seq 1 100); do
        find_window "$title" 0 >/dev/null || return 0
        xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

shot() {  # window id, file name
    [ -n "${KESTROVA_SHOTS:-}" ] || return 0
    mkdir -p "$KESTROVA_SHOTS"
    import -frame -window "$1" "$KESTROVA_SHOTS/$2" 2>/dev/null || true
}

# Selects a row of regionList with the keyboard: a click on the first rows
# gives the list the focus, then Home and Down.
select_row() {  # main window id, row
    xdotool mousemove --window "$1" 60 60 click 1
    sleep 0.2
    xdotool key Home
    local i
    for i in $(seq 1 "$2"); do xdotool key Down; done
    sleep 0.3
}

# The highlighted row as the screen shows it: the first and last y of its
# band in the window; nothing when no row is highlighted.
highlighted_band() {  # main window id
    import -window "$1" png:- 2>/dev/null | convert png:- -crop 1x400+30+0 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $5 > 150 && $3 < 100 { if (first == "") first = $2; last = $2 }
                          END { if (first != "") print first, last }'
}

# Right-clicks the middle of the highlighted row, found on the screen.
right_click_selected() {  # main window id
    local band
    band=$(highlighted_band "$1")
    [ -n "$band" ] || { fail "no highlighted row to right-click"; return 1; }
    xdotool mousemove --window "$1" 30 $(( (${band% *} + ${band#* }) / 2 )) click 3
    sleep 0.5
}

# Selects a row, right-clicks it and chooses the lock item. A box just
# dismissed hands the focus back to the main window: waits until it has it.
lock_row() {  # row
    wait_window_gone "错误"
    wait_window_gone "成功"
    timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null
    sleep 0.5
    select_row "$main" "$1"
    right_click_selected "$main"
    choose_menu_item 1
}

# Chooses the n-th item (from 1) of the pop-up that is up.
choose_menu_item() {
    local i
    for i in $(seq 1 "$1"); do xdotool key Down; done
    xdotool key Return
}

# The text of a window of the program as a screen reader reads it
# (WM_GETTEXT, tests/win32/window_text.cpp), CR dropped: the first static
# control's text in the window of this title (a box's message, the main
# window's status line), or with --tip the text of the tooltip it shows.
window_text() {  # [--tip] title
    WINEDEBUG=-all wine "$e2e_bin/window_text.exe" "$@" 2>/dev/null | tr -d '\r'
}

# Answers the boxes a command brings up, one after the other: COUNT of them
# (waiting up to 10 s for each), and one more that comes within a second.
# Their titles and texts go into box_titles and box_texts, in order. Each
# WORD FILE pair shoots the first box whose text holds WORD into FILE.
answer_boxes() {  # count [word file]...
    local count=$1 wait=10 id title text i
    shift
    local shots=("$@") shot_taken=()
    box_titles=() box_texts=()
    while :; do
        [ ${#box_titles[@]} -ge "$count" ] && wait=1
        id=
        for _ in $(seq 1 $((wait * 10))); do
            for title in 成功 错误; do
                id=$(find_window "$title" 0) && break 2
            done
            sleep 0.1
        done
        [ -n "$id" ] || return 0
        sleep 0.3
        text=$(window_text "$title")
        box_titles+=("$title") box_texts+=("$text")
        for ((i = 0; i + 1 < ${#shots[@]}; i += 2)); do
            if [ -z "${shot_taken[i]:-}" ] && [[ $text == *"${shots[i]}"* ]]; then
                shot "$id" "${shots[i + 1]}"
                shot_taken[i]=1
            fi
        done
        timeout 5 xdotool windowactivate --sync "$id" 2>/dev/null
        xdotool key Return
        for _ in $(seq 1 50); do
            xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$id" || break
            sleep 0.1
        done
    done
}

# The boxes answer_boxes saw are these, in any order: one argument a box,
# "title|text" with the text's lines joined by \n.
expect_boxes() {  # what, then the boxes
    local what=$1 seen expected i
    shift
    seen=$(for ((i = 0; i < ${#box_titles[@]}; i++)); do
        printf '%s|%s\0' "${box_titles[i]}" "${box_texts[i]//$'\n'/\\n}"
    done | sort -z | tr '\0' '\n')
    expected=$(printf '%s\n' "$@" | sort)
    if [ "$seen" = "$expected" ]; then
        ok "$what: ${#box_titles[@]} boxes as expected"
    else
        fail "$what: the boxes were"$'\n'"$seen"$'\n'"not"$'\n'"$expected"
    fi
}

# The main window's status line reads LINE (waiting up to 5 s).
expect_status_line() {  # what, line
    local seen
    for _ in $(seq 1 25); do
        seen=$(window_text "Kestrova[右击]")
        [ "$seen" = "$2" ] && { ok "$1: the status line reads \"$2\""; return 0; }
        sleep 0.2
    done
    fail "$1: the status line reads \"$seen\", not \"$2\""
    return 1
}

# The status line reads LINE, and the tooltip the mouse resting on it brings
# up holds DETAILS, one line a profile, in any order (none: no tooltip).
expect_status() {  # what, line, detail lines...
    local what=$1 tip= expected
    expect_status_line "$what" "$2" || return 1
    shift 2
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    # lockStatus is 232 x 22 at (6, 238) of the client area at 96 DPI.
    xdotool mousemove --window "$main" 120 200
    sleep 0.2
    xdotool mousemove --window "$main" 120 249
    for _ in $(seq 1 $([ -n "$expected" ] && echo 30 || echo 10)); do
        tip=$(window_text --tip "Kestrova[右击]" | sort) && [ -n "$tip" ] && break
        sleep 0.1
    done
    xdotool mousemove --window "$main" 120 200
    if [ "$tip" = "$expected" ]; then
        ok "$what: the tooltip says $( [ -n "$expected" ] && echo "$expected" | paste -sd '|' || echo nothing)"
    else
        fail "$what: the tooltip says \"$tip\", not \"$expected\""
    fi
}

# Dismisses the box with this title by its OK button (Return).
dismiss_box() {  # title
    local id
    id=$(find_window "$1" 10) || return 1
    timeout 5 xdotool windowactivate --sync "$id" 2>/dev/null
    xdotool key Return
    sleep 0.3
}

# The player's side of a run in a network namespace: the prefix's server is
# started here and ended with the run.
start_player_side() {
    trap 'wineserver -k 2>/dev/null; e2e_end' EXIT
    start_server_in_this_namespace
}

# Wine makes its sockets inside wineserver: starts the prefix's server here
# (inside the player namespace) and checks it runs in this namespace before
# anything is sent. Ends the run when it does not.
start_server_in_this_namespace() {
    wineserver -p
    local server= pid
    for _ in $(seq 1 100); do
        for pid in $(pgrep wineserver); do
            grep -qzs "^WINEPREFIX=$WINEPREFIX\$" "/proc/$pid/environ" && server=$pid
        done
        [ -n "$server" ] && break
        sleep 0.05
    done
    [ -n "$server" ] || { fail "no wineserver for the prefix"; exit 1; }
    if [ "$(readlink "/proc/$server/ns/net")" != "$(readlink /proc/self/ns/net)" ]; then
        fail "the prefix's wineserver runs outside the player namespace"
        exit 1
    fi
    ok "wineserver $server runs in the player namespace"
}

# The beacon responder and the wire capture, built for this machine in the
# run's folder (again when their sources change); the capture's path goes to
# KESTROVA_WIRE_CAPTURE for the player's side. Fails when they do not build.
build_beacon_tools() {  # source root, folder
    local root=$1 work=$2
    if [ ! -x "$work/beacon_responder" ] || [ "$root/tests/beacon_responder.cpp" -nt "$work/beacon_responder" ]; then
        g++ -std=c++20 -O1 -o "$work/beacon_responder" "$root/tests/beacon_responder.cpp" || return 1
    fi
    if [ ! -x "$work/wire_capture" ] || [ "$root/tests/wire_capture.h" -nt "$work/wire_capture" ] ||
        [ "$root/tests/wire_capture.cpp" -nt "$work/wire_capture" ]; then
        g++ -std=c++20 -O1 -I"$root" -o "$work/wire_capture" "$root/tests/wire_capture.cpp" -pthread || return 1
    fi
    export KESTROVA_WIRE_CAPTURE=$work/wire_capture
}

# The player's side of the wire, captured from now on (tests/wire_capture.cpp
# with the options given) until stop_capture, which leaves what it printed in
# the file $capture names.
start_capture() {
    capture=${KESTROVA_WINE_WORK:-/tmp}/wire.txt
    "$KESTROVA_WIRE_CAPTURE" --seconds 120 "$@" >"$capture" 2>"$capture.log" &
    capture_pid=$!
    e2e_pids+=($capture_pid)
    wait_for_word "$capture.log" listening || { fail "the wire capture did not start"; exit 1; }
}
stop_capture() {
    kill -TERM "$capture_pid"
    wait "$capture_pid" || fail "the wire capture failed"
    forget_pid "$capture_pid"
}

# What the window puts on the clipboard at these keys (a click on the given
# point first, which makes it the active window and leaves its selection).
copy_out() {  # window, x, y, keys
    timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.2
    xdotool key $4
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null
}
# The same every second into the file until its last line matches the
# pattern, at most the seconds given.
copy_until() {  # window, x, y, keys, file, pattern, seconds
    local _
    for _ in $(seq 1 "$7"); do
        copy_out "$1" "$2" "$3" "$4" >"$5"
        tr -d '\r' <"$5" | tail -n 1 | grep -q "$6" && return 0
        sleep 1
    done
    return 1
}
