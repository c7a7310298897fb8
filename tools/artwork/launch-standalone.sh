# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the screenshot scripts, under Xvfb: starts the Standalone application "$app" with a
# fresh home (no saved settings or state from earlier runs) and ALSA's null device standing in
# for a sound card, so that the processor runs (silently), and waits for its window. Sets pid,
# window and the window's WIDTH, HEIGHT, X and Y; the application ends and the home is removed
# when the calling script exits.
pid=""
home="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
cat > "$home/.asoundrc" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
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

eval "$(xdotool getwindowgeometry --shell "$window")" # WIDTH, HEIGHT, X, Y
