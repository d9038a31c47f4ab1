#!/usr/bin/env bash
# Builds and runs every test: a GCC build with warnings as errors, and a Clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer, each running the whole suite; the parts
# that several threads may share (the memory-mapped memory, the filter table) a third
# time, under ThreadSanitizer. Then checks that an installed copy works as installed and
# exports only its API, and compares the shared object's ABI with the released one. Last,
# the same for a 32-bit x86 build (GCC -m32, warnings as errors, the whole suite).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh tests

jobs=$(nproc)

# The tests leave nothing behind: no file in the work tree (tracked or not), and an empty
# scratch folder in the build tree.
check_clean() {  # BUILD
  local left
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    left=$(git status --porcelain)
    if [ -n "$left" ]; then
      echo "run-tests: the work tree is not clean after the tests in $1:"
      echo "$left"
      exit 1
    fi
  fi
  if [ -d "$1/tests/scratch" ] && [ -n "$(ls -A "$1/tests/scratch")" ]; then
    echo "run-tests: the tests in $1 left files in their scratch folder:"
    ls -A "$1/tests/scratch"
    exit 1
  fi
}
# The library keeps its whole debug information (the ABI check reads it); the tests and
# the tool keep line tables, enough for a backtrace, and build a third quicker.
common=(-DRARUZ_WERROR=ON -DRARUZ_LINE_TABLES_ONLY=ON)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DRARUZ_BUILD_BENCH=ON \
  "${common[@]}"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
check_clean build/release

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DRARUZ_SANITIZE=ON -DRARUZ_BUILD_BENCH=OFF "${common[@]}"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
check_clean build/sanitize

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DRARUZ_TSAN=ON -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF -DRARUZ_BUILD_EXAMPLES=OFF
cmake --build build/tsan -j "$jobs" --target test_mmf test_threads
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L '^(mmf|threads)$'
check_clean build/tsan

bash tests/packaging/run.sh build/release
bash tests/abi/check.sh build/release
bash tests/abi/check.sh --self-test

# The 32-bit x86 build: Debian's i386 libraries, the codec library unpacked beside the build.
bash scripts/setup-i386.sh build/i386-codec
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/i386-toolchain.cmake" \
  -DRARUZ_I386_CODEC_DIR="$(pwd)/build/i386-codec" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF -DRARUZ_LINE_TABLES_ONLY=ON
cmake --build build/i386 -j "$jobs"
ctest --test-dir build/i386 --output-on-failure -j "$jobs"
check_clean build/i386
bash tests/abi/check.sh build/i386
bash tests/packaging/run.sh build/i386

# The packaging and ABI checks leave the work tree as they found it too.
check_clean build/i386

# The 32-bit Windows build (MinGW-w64) with the suite under Wine, the DLL's export table,
# an installed copy used by a MinGW host, and the same pictures as the Linux build.
bash scripts/run-windows-tests.sh
# The work tree stays clean. The Windows build's scratch folder is not checked: the Wine
# server that the tests' Windows programs start keeps its own folder there.
check_clean .
