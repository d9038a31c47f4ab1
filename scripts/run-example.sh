#!/usr/bin/env bash
# The library's main job, shown on its sample files: builds the library and tpltool,
# then lets the tool read, play, draw and unpack the samples in examples/samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
build=build/example
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRARUZ_LINE_TABLES_ONLY=ON -DRARUZ_BUILD_TESTS=OFF -DRARUZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tpltool make_samples
tool="$build/tools/tpltool"
samples=examples/samples
out="$build/pictures"
rm -rf "$out"
mkdir -p "$out"
# The memory system's temporary files go to a folder of the run's own.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"

run() {
  echo
  echo "\$ tpltool $*"
  "$tool" "$@"
}
run info "$samples/smile.tpl" "$samples/smile.pak" "$samples/wave.cft" "$samples/wave.cf4" \
  "$samples/wave.pak" "$samples/wave-stamp.png"
run play "$samples/wave.pak"
run preview "$samples/wave.pak" -o "$out/wave-preview.png"
run preview "$samples/wave.pak" -o "$out/wave.gif"
run preview "$samples/smile.pak" -o "$out/smile-preview.png"
run extract "$samples/wave.pak" -o "$out/wave"
run resize "$samples/wave-stamp.png" --size 96x48 -o "$out/wave-stamp-96x48.png"
# The template as text and back: the rebuilt package is the sample's very bytes.
run dump "$samples/wave.pak" -o "$out/wave-text"
run build "$out/wave-text" -o "$out/wave-rebuilt.pak"
cmp "$samples/wave.pak" "$out/wave-rebuilt.pak" && echo "wave-rebuilt.pak is byte for byte wave.pak"
echo
echo "The pictures are in $out:"
find "$out" -type f \( -name '*.png' -o -name '*.gif' \) | sort | sed 's/^/  /'
