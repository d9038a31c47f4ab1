#!/usr/bin/env bash
# Builds the library and runs the example program that edits, sorts and round-trips
# a key track.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build/example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRARUZ_BUILD_TESTS=OFF -DRARUZ_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target key_track_example
./build/example/examples/key_track_example
