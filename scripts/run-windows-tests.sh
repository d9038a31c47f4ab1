#!/usr/bin/env bash
# The 32-bit Windows build (MinGW-w64, warnings as errors) with the whole suite run under
# Wine, its DLL's export table against the released one, and an installed copy used by a
# MinGW host; last, the same image files loaded and resized by the Linux build
# (build/release) and the Windows build, and the tool's main job on the samples run by
# both tools, compared byte for byte. The codec libraries are cross-built once into
# build/windows-deps and reused; every program runs in one fresh Wine prefix with one
# server for the whole run. The tool's own test programs drive it through POSIX and are
# built on Linux only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${RARUZ_JOBS:-$(nproc)}

bash scripts/setup-windows.sh build/windows-deps
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start build/wine
# Optimised as the other builds, without debug information: it builds in two thirds of
# the time, and a failure seen here is debugged in a build of one's own.
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-i686-toolchain.cmake" \
  -DRARUZ_WINDOWS_DEPS_DIR="$(pwd)/build/windows-deps/prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF -DRARUZ_BUILD_TOOLS=ON
cmake --build build/windows -j "$jobs"
# The tests that cannot run under Wine, each line of tests/wine-excluded.txt with its reason.
mapfile -t excluded < <(grep -vE '^(#|$)' tests/wine-excluded.txt)
names=$(ctest --test-dir build/windows -N | sed -n 's/^ *Test *#[0-9]*: //p')
for pattern in "${excluded[@]}"; do
  n=$(grep -cE "^($pattern)\$" <<<"$names" || true)
  [ "$n" -gt 0 ] || { echo "tests/wine-excluded.txt: $pattern matches no test" >&2; exit 1; }
  echo "not run under Wine (tests/wine-excluded.txt): $n matching $pattern"
done
ctest --test-dir build/windows --output-on-failure -j "$jobs" \
  -E "^($(IFS='|'; echo "${excluded[*]}"))\$"
bash tests/abi/check.sh build/windows
bash tests/packaging/run.sh build/windows
if [ ! -f build/release/CMakeCache.txt ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF
fi
cmake --build build/release -j "$jobs" --target image_digest tpltool
bash tests/crossbuild/same_pixels.sh build/release build/windows
bash tests/crossbuild/same_tool_output.sh build/release build/windows
