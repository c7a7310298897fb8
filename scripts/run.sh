#!/usr/bin/env bash
# Sets everything up, builds, and runs the converter on a built-in demo: an A-format recording
# of sources at known directions is synthesised, converted to ambiX 2nd order with the
# offline converter, and the direction of each source found in the result is printed beside
# the true one; the scene is also rendered binaurally for headphones.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

bin=build/tools
demo=build/demo
mkdir -p "$demo"

"$bin/demo-scene/tessaphone-demo-scene" generate "$demo/scene.wav"
"$bin/convert/tessaphone-convert" "$demo/scene.wav" -o "$demo/scene-ambix2.wav" --output "ambiX 2nd Order" --force
"$bin/demo-scene/tessaphone-demo-scene" analyse "$demo/scene-ambix2.wav"

# The same scene for headphones, rendered with the installed SOFA set.
"$bin/convert/tessaphone-convert" "$demo/scene.wav" -o "$demo/scene-binaural.wav" --output binaural --force --quiet
echo
echo "Listen on headphones: $demo/scene-binaural.wav (the demo scene rendered binaurally)"

echo
echo "Convert your own recordings with: $bin/convert/tessaphone-convert --help"
echo "Install the plug-in into ~/.vst3 and ~/.lv2 with: scripts/install-plugin.sh"
