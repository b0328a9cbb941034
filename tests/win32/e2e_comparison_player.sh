#!/bin/bash
# The player's side of e2e_comparison.sh, run inside the player namespace.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"

user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -1)
documents=$user_folder/Documents
[ -L "$documents" ] && { echo "Documents is still a link to the real home"; exit 1; }
profile="$documents/My Games/Rainbow Six - Siege/2b3c4d5e-0000-4000-8000-000000000001"
rm -rf "$documents/My Games"
mkdir -p "$profile"
printf '[ONLINE]\r\nDataCenterHint=playfab/default\r\n' > "$profile/GameSettings.ini"

start_player_side
start_main_window "$exe"

# The probes and their answers on the wire, captured on the player's side.
work=${KESTROVA_WINE_WORK:-/tmp}
start_capture --probes

# Any row: the command works with or without one.
select_row "$main" 1
right_click_selected "$main"
choose_menu_item 3
comparison=$(find_window "R6S全部区域延迟对比" 10) || { fail "the comparison window did not open"; exit 1; }
ok "the comparison window opened"

# A click on the window's bare client area (the status line lets clicks
# through) makes the window active and gives its list the keys, as after a
# user's click; the selection is left alone.
focus_comparison() {
    timeout 5 xdotool windowactivate --sync "$comparison" 2>/dev/null
    xdotool mousemove --window "$comparison" 320 325 click 1
    sleep 0.3
}

# Ten rounds a second apart from the tick after a name resolved, then one
# more second: the status line says the test is over.
copy_until "$comparison" 320 325 ctrl+c "$work/comparison.txt" '^测试结束' 30 || fail "the comparison did not end"
stop_capture
echo "--- copied:"
awk 1 "$work/comparison.txt"
echo "---"
shot "$comparison" comparison-window.png
best=$(python3 "$here/../e2e/check_comparison_copy.py" "$KESTROVA_BEACON_REGIONS" "$work/comparison.txt" 3 \
    "$capture") && ok "the table: rows in the order of the delays, each median within 3 ms of its round trips on the wire, ten probes to each beacon" ||
    fail "the copied table"

# The best row is selected: lock it from its pop-up.
# What a screen reader reads from the list itself, cell by cell from
# another process: the table as copied, row for row.
window_text --cells "R6S全部区域延迟对比" | cut -f1-7 >"$work/comparison_cells.txt"
tr -d '\r' <"$work/comparison.txt" | sed -n '2,/^$/p' | sed '/^$/d' >"$work/comparison_rows.txt"
if [ -s "$work/comparison_cells.txt" ] && cmp -s "$work/comparison_cells.txt" "$work/comparison_rows.txt"; then
    ok "another program reads every cell of the list as the table shows it"
else
    fail "the list's cells as another program reads them:"; awk 1 "$work/comparison_cells.txt"
fi

right_click_selected "$comparison"
choose_menu_item 1
box=$(find_window "成功" 10) && ok "the lock reported success" || fail "no success box after the lock"
dismiss_box "成功"
wait_window_gone "成功" || fail "the success box did not go"
if tr -d '\r' < "$profile/GameSettings.ini" | grep -qx "DataCenterHint=playfab/${best:-?}"; then
    ok "the profile holds playfab/$best"
else
    fail "the profile does not hold playfab/${best:-?}"; cat "$profile/GameSettings.ini"
fi
find_window "R6S全部区域延迟对比" 0 >/dev/null && ok "back in the comparison window" ||
    fail "the comparison window went with the lock"

# Back from the box, the window takes the keys again.
sleep 0.5
focus_comparison
xdotool key Escape
wait_window_gone "R6S全部区域延迟对比" && ok "Escape closed the comparison" || fail "Escape left it open"
end_by_escape

[ $e2e_failures = 0 ]
