#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs the real Tessaphone Control in a real window on a private Xvfb display, with the emulated
# microphone preloaded in place of hidapi, and drives it with the mouse (xdotool) as a person
# would. Checks, from the emulator's log of received reports, that nothing is sent at start-up and
# each action reached the microphone as its command, and from the screen that the panel shows the
# device's answers: also after a replug between two polls, and while every transfer takes seconds.
# Last, with a transfer stalled for ten minutes, closing the window must end the application.
#
#   app-under-xvfb.sh APP EMULATOR_LIBRARY EMULATOR_CTL CLOSE_HELPER OUTPUT_FOLDER
#
# OUTPUT_FOLDER receives control-app.png (the whole screen), control-app-window.png (the window),
# control-app-unplugged.png, reports.log (one line per report the microphone received) and the logs.
set -euo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 APP EMULATOR_LIBRARY EMULATOR_CTL CLOSE_HELPER OUTPUT_FOLDER" >&2
    exit 2
fi
app=$1 emulator=$2 ctl=$3 closer=$4 out=$5

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log "$out"/emulator.ctl*
log=$out/reports.log
control=$out/emulator.ctl
: >"$log"

# Design coordinates of the controls (control/PanelLayout.h), centres in the 576 x 360 design.
mute=(197 232)
pill_off=(364 330)
pill_capsule=(428 330)
pill_monitor=(492 330)
mix_dial=(288 133)

fail() {
    echo "FAILED: $*" >&2
    echo "--- reports the microphone received:" >&2
    cat "$log" >&2
    echo "--- application output:" >&2
    cat "$out/app.log" >&2 || true
    exit 1
}

# Waits for a condition, checking every 0.1 s. The limit is generous: on a loaded machine (a build
# beside the test) the application may take seconds to get its turn, and only a fault should fail
# the test, never a busy machine.
wait_seconds=60
wait_until() {
    local what=$1
    shift
    for _ in $(seq $((wait_seconds * 10))); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}

# A private display; -noreset keeps the atoms interned below when their client disconnects.
display=""
for n in $(seq 91 160); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display

display_is_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
wait_until "the X display" display_is_up
# Without a window manager the framework asks for the close message only if these atoms exist.
"$closer" --intern

# A sanitizer build of the application accepts the preloaded emulator only with verify_asan_link_order=0.
# The microphone powers on muted, so that the first applied poll shows (the mute button turns red).
TESSAPHONE_HIDEMU_STATE=4=1 TESSAPHONE_HIDEMU_LOG=$log TESSAPHONE_HIDEMU_CONTROL=$control LD_PRELOAD=$emulator \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$app" >"$out/app.log" 2>&1 &
app_pid=$!

# The window takes the panel's size and is centred on the screen once it is shown. The framework
# replaces the first window it creates when it switches to the native title bar, so the search is
# repeated (and a search that trips over the window going away just fails and is tried again).
window=""
X=0 Y=0 WIDTH=0 HEIGHT=0
window_is_placed() {
    local geometry
    window=$(xdotool search --onlyvisible --name '^Tessaphone Control$' 2>/dev/null | tail -n 1)
    [ -n "$window" ] || return 1
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || return 1
    eval "$geometry"
    [ "$WIDTH" = 576 ] && [ "$HEIGHT" = 360 ] && [ "$X" = $(((1024 - 576) / 2)) ] && [ "$Y" = $(((768 - 360) / 2)) ]
}
placed=no
for _ in $(seq $((wait_seconds * 10))); do
    if window_is_placed; then placed=yes; break; fi
    sleep 0.1
done
[ "$placed" = yes ] || fail "no centred 576 x 360 window; last seen: window $window at $X,$Y, $WIDTH x $HEIGHT"
echo "window $window at $X,$Y, $WIDTH x $HEIGHT"
# The design is centred in the window.
left=$((X + WIDTH / 2 - 288))
top=$((Y + HEIGHT / 2 - 180))

click_at() {
    # (no --sync: it would wait for a movement that never comes when the pointer is there already)
    xdotool mousemove $((left + $1)) $((top + $2)) click 1
}

# Colour of a design pixel on the screen, as "r,g,b".
pixel_at() {
    import -window root -crop 1x1+$((left + $1))+$((top + $2)) -depth 8 txt:- 2>/dev/null \
        | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

is_red() { # clearly red: strong red, weak green and blue
    local rgb r g b
    rgb=$(pixel_at "$@"); IFS=, read -r r g b <<<"$rgb"
    [ -n "$rgb" ] && [ "$r" -gt 150 ] && [ "$g" -lt 100 ] && [ "$b" -lt 100 ]
}
is_grey() { # a neutral colour
    local rgb r g b
    rgb=$(pixel_at "$@"); IFS=, read -r r g b <<<"$rgb"
    [ -n "$rgb" ] && [ $((r > g ? r - g : g - r)) -lt 16 ] && [ $((r > b ? r - b : b - r)) -lt 16 ]
}
is_blue() {
    local rgb r g b
    rgb=$(pixel_at "$@"); IFS=, read -r r g b <<<"$rgb"
    [ -n "$rgb" ] && [ "$b" -gt 150 ] && [ "$r" -lt 120 ]
}
not() { ! "$@"; }

received() { grep -c ": 00 $1" "$log" || true; }
has_report() { [ "$(received "$1")" -ge "$2" ]; }

# The first poll, after the start-up delay, shows the device's state (muted). The capsule offsets
# differ from the dials (at 0 until then); nothing goes back to the microphone for that.
wait_until "the first poll (the mute button red)" is_red "${mute[0]}" $((mute[1] - 12))
sleep 0.5
[ -s "$log" ] && fail "reports sent at start-up without a user action"

click_at "${mute[@]}"
wait_until "mute (03 05) at the microphone" has_report "03 05" 1
wait_until "the mute button turning grey" is_grey "${mute[0]}" $((mute[1] - 12))

click_at "${pill_off[@]}"
wait_until "meter off (10 00)" has_report "10 00" 1
click_at "${pill_capsule[@]}"
wait_until "meter capsule (10 01)" has_report "10 01" 1
click_at "${pill_monitor[@]}"
wait_until "meter monitor (10 02)" has_report "10 02" 1
wait_until "the monitor pill turning blue" is_blue $((pill_monitor[0] - 20)) "${pill_monitor[1]}"
wait_until "the capsule pill turning grey" is_grey $((pill_capsule[0] - 20)) "${pill_capsule[1]}"

# Drag the mix dial up by 48 pixels (about six steps): one command, on release.
mx=$((left + mix_dial[0])) my=$((top + mix_dial[1]))
xdotool mousemove "$mx" "$my" mousedown 1
for dy in 8 16 24 32 40 48; do
    xdotool mousemove "$mx" $((my - dy))
    sleep 0.05
done
[ "$(received '01 ')" = 0 ] || fail "the mix dial sent while it was being dragged"
xdotool mouseup 1
wait_until "one mix command (01 xx) on release" has_report "01 " 1

sleep 0.3 # a few polls: the panel follows the device
import -window root "$out/control-app.png"
import -window "$window" "$out/control-app-window.png"

# Unplugged and plugged in again between two polls: the open handle is dead, the panel reopens the
# microphone, which powers on muted, and a click reaches it.
printf 'unplug\nplug\n' >>"$control"
wait_until "the panel showing the replugged device (muted)" is_red "${mute[0]}" $((mute[1] - 12))
click_at "${mute[@]}"
wait_until "mute after the quick replug" has_report "03 05" 2
wait_until "the mute button turning grey after the quick replug" is_grey "${mute[0]}" $((mute[1] - 12))

# Unplugged: commands go nowhere; plugged in again: the panel reconnects and polls the device, and a
# click reaches it again.
"$ctl" --control "$control" unplug
sleep 0.5
click_at "${mute[@]}"
sleep 0.3
[ "$(received '03 05')" = 2 ] || fail "a command reached an unplugged microphone"
import -window "$window" "$out/control-app-unplugged.png"
"$ctl" --control "$control" plug
wait_until "the panel showing the replugged device (muted)" is_red "${mute[0]}" $((mute[1] - 12))
click_at "${mute[@]}"
wait_until "mute after reconnecting" has_report "03 05" 3
[ "$(received '01 ')" = 1 ] || fail "the mix dial sent more than one command"

# Every transfer takes three seconds: a click still reaches the microphone, the window follows.
"$ctl" --control "$control" fault delay on 3000
wait_until "the mute button turning grey" is_grey "${mute[0]}" $((mute[1] - 12))
click_at "${mute[@]}"
wait_until "mute while transfers take 3 s" has_report "03 05" 4
wait_until "the mute button turning red while transfers take 3 s" is_red "${mute[0]}" $((mute[1] - 12))

# A transfer that does not return for ten minutes: the close button's message still ends the
# application normally, without waiting for it.
"$ctl" --control "$control" fault delay on 600000
sleep 1
"$closer" "$window"
closed_at=$(date +%s.%N)
for _ in $(seq $((wait_seconds * 10))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit when its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the application exited with $status"
echo "closed with a transfer stalled: ended after $(awk -v a="$closed_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s"

echo "--- reports the microphone received:"
cat "$log"
echo "screenshot: $out/control-app.png"
echo "1 passed, 0 failed"
