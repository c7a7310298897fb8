#!/usr/bin/env bash
# Tests the Windows build of scripts/build-windows.sh under Wine, headless (Xvfb):
#  1. the processor suites, the VST3 host test (the module loaded through GetPluginFactory:
#     identity, buses, audio, state), the AAX module test and the check of the delivered files
#     (PE32+ for x86-64, exports, imports, version resources, icons, manifest);
#  2. the Windows converter on the demo scene, against the Linux converter's output, sample for
#     sample within 1e-5 (the Linux tools are built into build/ when missing);
#  3. Tessaphone Control: starts, paints its window, closes on request. The screenshot goes to
#     build-windows/test-run/tessaphone-control-windows.png; the tests leave the checkout as it
#     was. `scripts/test-windows.sh --refresh-docs` also copies it over the README's picture,
#     docs/tessaphone-control-windows.png, when the window passed its checks.
# Wine's prefix lives in build-windows/wineprefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

refresh_docs=0
case "${1:-}" in
    "") ;;
    --refresh-docs) refresh_docs=1 ;;
    *)
        echo "usage: scripts/test-windows.sh [--refresh-docs]" >&2
        exit 2
        ;;
esac

build="${TESSAPHONE_WINDOWS_BUILD:-$root/build-windows}"
work="$build/test-run"
mkdir -p "$work"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no runtime installers on the first start

failures=()
fail() { failures+=("$1"); echo "FAILED: $1"; }

# --- a display and Wine ----------------------------------------------------------------------
xvfb_pid=""
cleanup()
{
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
if [ -z "$display" ]; then
    echo "test-windows: no free X display between :91 and :140 for Xvfb (see /tmp/.X11-unix)" >&2
    exit 1
fi
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
display_up=0
for _ in $(seq 100); do
    if xdpyinfo >/dev/null 2>&1; then
        display_up=1
        break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break # Xvfb ended: another server took the number, or it failed
    sleep 0.1
done
if [ "$display_up" != 1 ]; then
    echo "test-windows: Xvfb did not start on $display (its output: $work/xvfb.log)" >&2
    exit 1
fi

start=$(date +%s)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "test-windows: making the Wine prefix"
    wineboot --init >/dev/null 2>&1
    wineserver -w
fi

# --- 1. the Windows test programs ------------------------------------------------------------
for suite in windows_converter_tests windows_vst3_host_tests windows_monitor_host_tests windows_aax_module_tests windows_pe_tests; do
    exe="$build/tests/windows/$suite.exe"
    echo "== $suite"
    if [ ! -f "$exe" ]; then
        fail "$suite: not built"
        continue
    fi
    if ! (cd "$work" && wine "$exe" --gtest_brief=1 --gtest_color=no); then
        fail "$suite"
    fi
done

# --- 2. the converter against the Linux one --------------------------------------------------
echo "== converter on the demo scene"
linux_demo="$root/build/tools/demo-scene/tessaphone-demo-scene"
linux_convert="$root/build/convert/tessaphone-convert"
if [ ! -x "$linux_demo" ] || [ ! -x "$linux_convert" ]; then
    [ -f "$root/build/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$root/build" --parallel "${JOBS:-$(nproc)}" --target tessaphone-demo-scene tessaphone-convert
fi

compare="$work/compare-audio"
read -r -a sndfile_flags <<<"$(pkg-config --cflags --libs sndfile)"
c++ -O2 -Wall -Wextra -o "$compare" "$root/tests/windows/CompareAudio.cpp" "${sndfile_flags[@]}"

"$linux_demo" generate "$work/scene.wav" >/dev/null
windows_convert="$build/convert/tessaphone-convert.exe"
for output in ambix2 ambix1 fuma2 vm ms binaural; do
    linux_out="$work/linux-$output.wav"
    windows_out="$work/windows-$output.wav"
    rm -f "$linux_out" "$windows_out"
    "$linux_convert" "$work/scene.wav" -o "$linux_out" --output "$output" --force --quiet
    if ! wine "$windows_convert" "Z:$work/scene.wav" -o "Z:$windows_out" --output "$output" --force --quiet; then
        fail "converter ($output): the Windows converter failed"
        continue
    fi
    echo -n "$output: "
    "$compare" "$linux_out" "$windows_out" 1e-5 || fail "converter ($output): differs from the Linux converter"
done

# A take and a SOFA set in a folder whose name is outside every ANSI code page, named on the
# command line (Wine reads it in the locale's encoding: UTF-8).
unicode_dir="$work/Ωμέγα 日本"
rm -rf "$unicode_dir"
mkdir -p "$unicode_dir"
cp "$work/scene.wav" "$unicode_dir/scène.wav"
cp "$build/convert/default.sofa" "$unicode_dir/ensemble.sofa"
for output in ambix2 binaural; do
    echo -n "$output, from and to a folder named in Unicode: "
    extra=()
    [ "$output" = binaural ] && extra=(--hrtf "Z:$unicode_dir/ensemble.sofa")
    if LC_ALL=C.UTF-8 wine "$windows_convert" "Z:$unicode_dir/scène.wav" -o "Z:$unicode_dir/scène-$output.wav" \
        --output "$output" "${extra[@]}" --force --quiet; then
        "$compare" "$work/linux-$output.wav" "$unicode_dir/scène-$output.wav" 1e-5 ||
            fail "converter ($output, Unicode paths): differs from the Linux converter"
    else
        fail "converter ($output, Unicode paths): the Windows converter failed"
    fi
done
rm -rf "$unicode_dir"

# --- 3. Tessaphone Control -------------------------------------------------------------------
echo "== Tessaphone Control"
control="$build/control/TessaphoneControl_artefacts/Release/TessaphoneControl.exe"
shot="$work/tessaphone-control-windows.png"
docs_shot="$root/docs/tessaphone-control-windows.png"
if [ ! -f "$control" ]; then
    fail "Tessaphone Control: not built"
else
    wine "$control" &
    control_pid=$!

    # The shown window with the application's title; Wine may make and drop windows on the way.
    find_window() { xdotool search --onlyvisible --name '^Tessaphone Control$' 2>/dev/null | head -n 1 || true; }
    window=""
    for _ in $(seq 150); do
        window="$(find_window)"
        [ -n "$window" ] && break
        sleep 0.2
    done
    sleep 3 # the panel's first paint and its timer's first rounds
    window="$(find_window)"
    geometry=""
    [ -n "$window" ] && geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)"

    if [ -z "$geometry" ]; then
        fail "Tessaphone Control: no window appeared"
    else
        size="$(echo "$geometry" | awk -F= '/^WIDTH=/ {w=$2} /^HEIGHT=/ {h=$2} END {printf "%dx%d", w, h}')"
        crop="$(echo "$geometry" | awk -F= '/^X=/ {x=$2} /^Y=/ {y=$2} /^WIDTH=/ {w=$2} /^HEIGHT=/ {h=$2} END {printf "%dx%d+%d+%d", w, h, x, y}')"
        echo "window $window, $size"
        import -silent -window root -crop "$crop" +repage "$shot"
        spread="$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
        echo "screenshot $shot, grey-level spread $spread"
        shot_ok=1
        awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || { shot_ok=0; fail "Tessaphone Control: the window looks unpainted"; }
        [ "$size" = "576x360" ] || { shot_ok=0; fail "Tessaphone Control: window is $size, not 576x360"; }
        if [ "$refresh_docs" = 1 ]; then
            if [ "$shot_ok" = 1 ]; then
                cp "$shot" "$docs_shot"
                echo "refreshed $docs_shot"
            else
                echo "not refreshing $docs_shot: the window failed its checks" >&2
            fi
        fi

        # Closing as the window's close button does: the window gets WM_CLOSE, and the program
        # must end by itself, with exit code 0.
        if ! wine "$build/tests/windows/windows_close_window.exe" "Tessaphone Control" 20; then
            fail "Tessaphone Control: did not close by itself"
        fi
    fi

    # Whatever happened, the program is gone before the next step.
    for _ in $(seq 50); do
        kill -0 "$control_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$control_pid" 2>/dev/null || true
    wait "$control_pid" 2>/dev/null || true
fi

echo "test-windows: $(( $(date +%s) - start )) s"
if [ ${#failures[@]} -gt 0 ]; then
    printf 'test-windows: %d failed:\n' "${#failures[@]}"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
echo "test-windows: all passed"
