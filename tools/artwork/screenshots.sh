#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the converter's window in its three display modes (B-format meters,
# virtual microphone, mid-side) from the real Standalone application under Xvfb, by choosing
# each output in the window's output box with the mouse and keyboard.
#   tools/artwork/screenshots.sh [STANDALONE] [OUTPUT_FOLDER]
set -euo pipefail
# Paths given are taken from the caller's folder, before moving to the repository's.
root="$(cd "$(dirname "$0")/../.." && pwd)"
app="$(realpath -m "${1:-$root/build/plugin/TessaphoneConverter_artefacts/Release/Standalone/TessaphoneConverter}")"
out="$(realpath -m "${2:-$root/docs}")"
cd "$root"
mkdir -p "$out"

if [ -z "${TESSAPHONE_IN_XVFB:-}" ]; then
    export TESSAPHONE_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$app" "$out"
fi

. tools/artwork/launch-standalone.sh

# The editor is the bottom 770 x 600 of the window (anything above it is the application's own).
top=$((HEIGHT - 600))

shoot() {
    sleep 0.5
    import -window "$window" -crop "770x600+0+${top}" +repage "$out/$1"
    echo "$out/$1"
}

# Chooses item N (0-based) of the output box: open its menu (which starts on the current
# item), walk down to N, confirm.
current=0
choose_output() {
    xdotool mousemove --window "$window" $((520 + 40)) $((top + 383 + 10)) click 1
    sleep 0.5
    for _ in $(seq 1 $(($1 - current))); do xdotool key --delay 60 Down; done
    xdotool key Return
    current=$1
    sleep 0.3
    xdotool mousemove --window "$window" 5 5
}

# A little life: high-pass at 80 Hz, the scene turned by dragging the rotation knob's thumb.
xdotool mousemove --window "$window" 255 $((top + 285)) click 1
xdotool mousemove --window "$window" 385 $((top + 64)) mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$window" $((385 + step * 11)) $((top + 64 + step * step))
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove --window "$window" 5 5
shoot editor-bformat.png
choose_output 4
shoot editor-virtual-mic.png
choose_output 5
shoot editor-mid-side.png
