#!/usr/bin/env bash
# Builds the library and runs the example program that edits, sorts and round-trips
# a key track.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
build=build/example
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRARUZ_BUILD_TESTS=OFF -DRARUZ_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target key_track_example
"$build/examples/key_track_example"
