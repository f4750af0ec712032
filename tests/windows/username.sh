#!/bin/bash
# The Windows package for a user whose name the system's code page cannot
# spell: a fresh Wine prefix made as the user Пётр, whose user folder, and
# so %TEMP%, are under C:\users\Пётр. Check Versions then Update, pressed
# with Return, must bring the simulated device to the release; the
# image copies, handed to the device library, go with the run.
#   username.sh PACKAGE.zip X11WINDOW
set -u
zip=$1
x11window=$2
test=username
. "$(dirname "$0")/unzipped.sh"
export USER=Пётр LANG=C.UTF-8
own_wine_prefix
temp=$(ls -d "$WINEPREFIX"/drive_c/users/Пётр/Temp "$WINEPREFIX"/drive_c/users/Пётр/AppData/Local/Temp 2>/dev/null | head -n 1)
[ -d "$temp" ] || fail "the prefix has no %TEMP% under C:\\users\\Пётр: $(ls "$WINEPREFIX/drive_c/users")"
newest_record() { ls "$WINEPREFIX"/drive_c/users/Пётр/AppData/Local/orv1600-updater/runs/run-*.txt 2>/dev/null | tail -n 1; }
sim reset >/dev/null || fail "orv-sim.exe reset failed"

cd "$folder"
"$wine" "$folder/orv1600-updater.exe" &
updater=$!
children=$updater
"$x11window" --pid $updater --keep "$title" 800 400 60 || fail "no window at 800 by 400"
update_by_keyboard $updater
grep -q "Firmware updated successfully." "$(newest_record)" || fail "no success in the record: $(cat "$(newest_record)")"
close_until_exit $updater 800 400 || fail "the updater did not end"
left=$(ls -d "$temp"/orv1600-images-* 2>/dev/null)
[ -z "$left" ] || fail "the image copies were left in $left"
echo "the user Пётр updated the device; no copy is left in his %TEMP%"
