#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the binaural monitor's window with the installed default set, from the
# real Standalone application under Xvfb, with the head turned a little by dragging the yaw knob.
#   tools/artwork/monitor-screenshot.sh [STANDALONE] [OUTPUT_FILE]
set -euo pipefail
# Paths given are taken from the caller's folder, before moving to the repository's.
root="$(cd "$(dirname "$0")/../.." && pwd)"
app="$(realpath -m "${1:-$root/build/monitor/TessaphoneMonitor_artefacts/Release/Standalone/TessaphoneBinauralMonitor}")"
out="$(realpath -m "${2:-$root/docs/tessaphone-binaural-monitor.png}")"
cd "$root"
mkdir -p "$(dirname "$out")"

if [ -z "${TESSAPHONE_IN_XVFB:-}" ]; then
    export TESSAPHONE_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$app" "$out"
fi

# The window's size (monitor/editor/MonitorLayout.h) and where its yaw knob sits.
width=770
height=560
yaw_x=$((318 + 63))
yaw_y=$((84 + 63))

. tools/artwork/launch-standalone.sh

# The editor is the bottom of the window (anything above it is the application's own).
top=$((HEIGHT - height))

# Turn the head: drag the yaw knob up and to the right, then let the set finish designing.
xdotool mousemove --window "$window" "$yaw_x" $((top + yaw_y)) mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$window" $((yaw_x + step * 5)) $((top + yaw_y - step * 2))
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove --window "$window" 5 5
sleep 3

import -window "$window" -crop "${width}x${height}+0+${top}" +repage "$out"
echo "$out"
