#!/bin/bash
# Starts the built updater in a real X server (Xvfb), finds its window by its
# title, checks it maps at 800 by 400, closes it, and expects exit code 0.
# Natively, then holds Enter down in it.
# With a LAUNCHER (Wine, for the Windows program), the program runs through
# it on its platform's own windowing.
#   run.sh PROGRAM X11WINDOW [LAUNCHER ARGS...]
set -u
. "$(dirname "$0")/xvfb.sh"
updater_session "$@"
"${launcher[@]}" "$program" &
updater=$!
children=$updater
"$x11window" "ORV1600 Firmware Updater" 800 400 30 || exit 1
wait_for_exit $updater
code=$?
echo "the updater exited with code $code"
[ $code -eq 0 ] || exit 1

# A key held down acts once. Natively, where xdotool's key repeats as a
# keyboard's does: Enter held against a device above the release checks it,
# and neither answers the Warning question nor presses Update; a press of its
# own answers the question.
[ ${#launcher[@]} -eq 0 ] || exit 0
command -v xdotool >/dev/null || { echo "xdotool is missing: the held key is not tried"; exit 1; }
sim="$(dirname "$program")/orv-sim"
"$sim" set firmware=$((ORV_RELEASE_FX3 + 1)) fpga-image=$((ORV_RELEASE_FPGA + 2)) >/dev/null || exit 1
device() { "$sim" show | grep store; }
before=$(device)
"$program" &
updater=$!
children=$updater
"$x11window" --keep "ORV1600 Firmware Updater" 800 400 30 || exit 1
xdotool search --name "^ORV1600 Firmware Updater\$" windowfocus --sync
xdotool keydown Return
sleep 3
xdotool keyup Return
"$x11window" --keep Warning 0 0 5 || { echo "the held Enter answered the Warning question"; exit 1; }
[ "$(device)" = "$before" ] || { echo "the held Enter changed the device: $(device)"; exit 1; }
xdotool key Return
sleep 1
if "$x11window" --keep Warning 0 0 1 2>/dev/null; then
    echo "a press of its own did not answer the Warning question"; exit 1
fi
[ "$(device)" = "$before" ] || { echo "the answer changed the device: $(device)"; exit 1; }
echo "a held Enter checked once; a press of its own answered the question; the device is as it was"
"$x11window" "ORV1600 Firmware Updater" 800 400 10 || exit 1
wait_for_exit $updater
