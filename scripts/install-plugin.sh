#!/usr/bin/env bash
# Installs the built converter plug-in into the user's VST3 and LV2 folders.
set -euo pipefail
cd "$(dirname "$0")/.."

artefacts=build/plugin/TessaphoneConverter_artefacts/Release
if [ ! -d "$artefacts/VST3" ]; then
    scripts/setup.sh
    scripts/build.sh
fi

vst3_dir="${VST3_PATH:-$HOME/.vst3}"
lv2_dir="${LV2_PATH:-$HOME/.lv2}"
mkdir -p "$vst3_dir" "$lv2_dir"

rm -rf "$vst3_dir/TessaphoneConverter.vst3" "$lv2_dir/TessaphoneConverter.lv2"
cp -R "$artefacts/VST3/TessaphoneConverter.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/TessaphoneConverter.lv2" "$lv2_dir/"

echo "Installed:"
echo "  VST3        $vst3_dir/TessaphoneConverter.vst3"
echo "  LV2         $lv2_dir/TessaphoneConverter.lv2"
echo "  Standalone  $(pwd)/$artefacts/Standalone/TessaphoneConverter"
