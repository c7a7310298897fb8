#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the project needs.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git patch
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev libsndfile1-dev
    libhidapi-dev libexpat1-dev
    libeigen3-dev libfftw3-dev libsamplerate0-dev libmysofa-dev libmysofa1
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    fonts-opendin
    xvfb xauth imagemagick xdotool
    lilv-utils libzita-convolver-dev
    ardour jalv jackd2 libjack-jackd2-dev
    liblo-tools
    netcdf-bin
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"

# The microphone's udev rule, so that a normal user can open it (Tessaphone Control). Installed
# when root or sudo is at hand; where udev does not run (a container), the copy is all there is.
rule=control/udev/70-tessaphone.rules
rules_dir=/etc/udev/rules.d
cd "$(dirname "$0")/.."
if ! cmp -s "$rule" "$rules_dir/$(basename "$rule")" 2>/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        install -D -m 0644 "$rule" "$rules_dir/$(basename "$rule")"
    elif command -v sudo >/dev/null 2>&1; then
        sudo install -D -m 0644 "$rule" "$rules_dir/$(basename "$rule")"
    else
        echo "setup: cannot install $rule into $rules_dir (not root, no sudo); the microphone then needs root" >&2
    fi
    if command -v udevadm >/dev/null 2>&1 && [ -f "$rules_dir/$(basename "$rule")" ]; then
        sudo_cmd=""
        [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
        $sudo_cmd udevadm control --reload-rules 2>/dev/null || true # takes effect when the microphone is plugged in
    fi
fi
