#!/bin/bash
# The region lock on a machine whose Documents folder was moved: the known
# folder points, through the registry's User Shell Folders, at a folder with a
# Chinese name on another drive letter. Then the boxes that say why nothing
# was written: no row selected, no profile anywhere, and the game started
# after Kestrova (a stand-in named RainbowSix_Vulkan.exe). The boxes' texts
# are checked by the whole-program tests; here their screenshots show them.
#
#   e2e_lock_moved.sh PATH/Kestrova.exe      (WINEPREFIX and DISPLAY set)
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"
trap 'e2e_end; [ -n "${drive:-}" ] && rm -rf "$drive" "$WINEPREFIX/dosdevices/k:"' EXIT

user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -1)
rm -rf "$user_folder/Documents/My Games"

# Drive K: is a folder of this run; Documents moves to K:\玩家 文档.
drive=$(mktemp -d /tmp/kestrova-drive-k.XXXXXX)
ln -sfn "$drive" "$WINEPREFIX/dosdevices/k:"
moved="$drive/玩家 文档"
mkdir -p "$moved"
for key in 'User Shell Folders' 'Shell Folders'; do
    wine reg add "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\$key" \
        /v Personal /t REG_SZ /d 'K:\玩家 文档' /f >/dev/null 2>&1
done
wineserver -w

settings() { printf '%s' "$moved/My Games/Rainbow Six - Siege"; }

guid=5e6f7a8b-0000-4000-8000-00000000000a

lock_row() {  # row: select it, right-click it, choose the lock item
    # A box just dismissed hands the focus back to the main window: wait
    # until it has it before clicking.
    wait_window_gone "错误"
    xdotool windowactivate --sync "$main" 2>/dev/null
    sleep 0.5
    select_row "$main" "$1"
    right_click_selected "$main"
    choose_menu_item 1
}

# One 错误 box comes up: its screenshot, then OK.
expect_error_box() {  # screenshot name, what it means
    local box
    if box=$(find_window "错误" 10); then
        sleep 0.3
        shot "$box" "$1"
        ok "$2: a 错误 box"
        dismiss_box "错误"
        wait_window_gone "错误"
    else
        fail "no 错误 box: $2"
    fi
}

start_main_window "$exe"

# No profile anywhere yet: one box lists the folders looked at.
lock_row 9
expect_error_box lock-nothing-found.png "nothing found"
[ -e "$(settings)" ] && fail "a settings folder was created"

# The profile under the moved Documents: written, one 成功 box.
mkdir -p "$(settings)/$guid"
printf '[DISPLAY]\r\nWidth=1920\r\n[ONLINE]\r\nDataCenterHint=playfab/westus\r\n' > "$(settings)/$guid/GameSettings.ini"
lock_row 9
boxes=0
for _ in 1 2; do
    find_window "成功" 10 >/dev/null || break
    boxes=$((boxes + 1))
    dismiss_box "成功"
    wait_window_gone "成功"
done
[ $boxes = 1 ] && ok "one success box" || fail "expected one success box, saw $boxes"
if tr -d '\r' < "$(settings)/$guid/GameSettings.ini" | grep -qx 'DataCenterHint=playfab/eastasia'; then
    ok 'the profile under K:\玩家 文档 holds playfab/eastasia'
else
    fail "the moved profile was not written:"; cat "$(settings)/$guid/GameSettings.ini"
fi
find "$user_folder/Documents" -name GameSettings.ini | grep -q . && fail "a settings file appeared under C:"

# The game started after Kestrova: nothing written, one 错误 box, the
# program stays.
cp "$(dirname "$exe")/waiter.exe" "$KESTROVA_WINE_WORK/RainbowSix_Vulkan.exe"
WINEDEBUG=-all wine "$KESTROVA_WINE_WORK/RainbowSix_Vulkan.exe" >/dev/null 2>&1 &
e2e_pids+=($!)
for _ in $(seq 1 100); do pgrep -f 'RainbowSix_Vulkan.exe' >/dev/null && break; sleep 0.1; done
sleep 1
before=$(md5sum < "$(settings)/$guid/GameSettings.ini")
lock_row 1
expect_error_box lock-game-running.png "game running"
find_window "成功" 0 >/dev/null && fail "a success box came up while the game runs"
[ "$(md5sum < "$(settings)/$guid/GameSettings.ini")" = "$before" ] && ok "nothing written while the game runs" ||
    fail "the profile was written while the game runs"
find_window "Kestrova[右击]" 2 >/dev/null && ok "the program stays open" || fail "the main window is gone"

# (No row selected cannot be reached here: the fourteen rows fill the list,
# so there is no empty part to right-click, and a right-click on a row
# selects it. The whole-program tests cover that box.)

xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape
[ $e2e_failures = 0 ]
