#!/bin/bash
# The player's side of e2e_latency.sh, run inside the player namespace.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"
stop_server() { wineserver -k 2>/dev/null; e2e_end; }
trap stop_server EXIT

# Wine makes its sockets inside wineserver: the prefix's server must run in
# this namespace before anything is sent.
start_server_in_this_namespace

start_main_window "$exe"

# eastasia, row 9: 中国香港, probed by its host name.
select_row "$main" 9
right_click_selected "$main"
choose_menu_item 2
latency=$(find_window "R6S服务器UDP延迟测试" 10) || { fail "the latency window did not open"; exit 1; }
ok "the latency window opened"

copy_result() {
    xdotool mousemove --window "$latency" 100 100 click 1
    xdotool key ctrl+Home ctrl+shift+End ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null
}

# Escape does nothing before the summary.
sleep 3
xdotool key Escape
sleep 0.5
find_window "R6S服务器UDP延迟测试" 0 >/dev/null && ok "Escape ignored during the test" ||
    { fail "Escape closed the window during the test"; exit 1; }

text=
for _ in $(seq 1 30); do
    text=$(copy_result)
    case "$text" in *参考) break ;; esac
    sleep 1
done
xdotool key ctrl+End
sleep 0.3
shot "$latency" latency-window.png
echo "--- resultBox:"
printf '%s\n' "$text"
echo "---"

# Ten answer lines from 中国香港 of 30 ms or more, an empty line, the summary.
answers=$(printf '%s\n' "$text" | grep -c '^本机到 中国香港 的UDP延迟: [0-9][0-9]*$')
[ "$answers" = 10 ] && ok "ten answer lines" || fail "$answers answer lines"
slow=$(printf '%s\n' "$text" | sed -n 's/^本机到 中国香港 的UDP延迟: //p' | awk '$1 < 30 || $1 > 2000' | wc -l)
[ "$slow" = 0 ] && ok "every delay between 30 and 2000 ms" || fail "$slow delays out of range"
expected_tail=$'\nUDP延迟测试结束.发送10次,成功接收10次\n\n由于R6S服务器众多,该数据仅供参考'
case "$text" in
    *"$expected_tail") ok "the summary counts 10" ;;
    *) fail "the summary is not as expected" ;;
esac

# After the summary Escape closes the window, and then the main window.
xdotool windowactivate --sync "$latency" 2>/dev/null
xdotool key Escape
wait_window_gone "R6S服务器UDP延迟测试" && ok "Escape closed the latency window" || fail "Escape left it open"
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape
wait "${e2e_pids[-1]}"
code=$?
unset 'e2e_pids[-1]'
[ $code = 0 ] && ok "ended with 0" || fail "exit code $code"

[ $e2e_failures = 0 ]
