#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the converter's window in its three display modes (B-format meters,
# virtual microphone, mid-side) from the real Standalone application under Xvfb, by choosing
# each output in the window's output box with the mouse and keyboard.
#   tools/artwork/screenshots.sh [STANDALONE] [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."

app="${1:-build/plugin/TessaphoneConverter_artefacts/Release/Standalone/TessaphoneConverter}"
out="${2:-docs}"
mkdir -p "$out"
app="$(realpath "$app")"
out="$(realpath "$out")"

if [ -z "${TESSAPHONE_IN_XVFB:-}" ]; then
    export TESSAPHONE_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$app" "$out"
fi

# A fresh home: no saved settings or state from earlier runs.
home="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
sleep 1.5

geometry="$(xdotool getwindowgeometry --shell "$window")"
eval "$geometry" # WIDTH, HEIGHT, X, Y
# The editor is the bottom 770 x 600 of the window (anything above it is the application's own).
top=$((HEIGHT - 600))

shoot() {
    sleep 0.5
    import -window "$window" -crop "770x600+0+${top}" +repage "$out/$1"
    echo "$out/$1"
}

# Chooses item N (0-based) of the output box: open its menu, walk down from the top, confirm.
choose_output() {
    xdotool mousemove --window "$window" $((520 + 40)) $((top + 383 + 10)) click 1
    sleep 0.5
    xdotool key --delay 60 Home
    for _ in $(seq 1 "$1"); do xdotool key --delay 60 Down; done
    xdotool key Return
    sleep 0.3
    xdotool mousemove --window "$window" 5 5
}

choose_output 0
shoot editor-bformat.png
choose_output 4
shoot editor-virtual-mic.png
choose_output 5
shoot editor-mid-side.png
