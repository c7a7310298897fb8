#!/usr/bin/env bash
# Sets everything up, builds, and runs the converter on a built-in demo: an A-format recording
# of sources at known directions is synthesised, converted to ambiX 2nd order with the
# offline converter, and the direction of each source found in the result is printed beside
# the true one; the scene is also rendered binaurally for headphones.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

tools=build/tools
convert=build/convert/tessaphone-convert
demo=build/demo
mkdir -p "$demo"

"$tools/demo-scene/tessaphone-demo-scene" generate "$demo/scene.wav"
"$convert" "$demo/scene.wav" -o "$demo/scene-ambix2.wav" --output "ambiX 2nd Order" --force
"$tools/demo-scene/tessaphone-demo-scene" analyse "$demo/scene-ambix2.wav"

# The same scene for headphones, rendered with the installed SOFA set.
"$convert" "$demo/scene.wav" -o "$demo/scene-binaural.wav" --output binaural --force --quiet
echo
echo "Listen on headphones: $demo/scene-binaural.wav (the demo scene rendered binaurally)"

echo
echo "Convert your own recordings with: $convert --help"
echo "Install the plug-in into ~/.vst3 and ~/.lv2 with: scripts/install-plugin.sh"
