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
common=(-DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=ON)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ "${common[@]}"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DRARUZ_SANITIZE=ON -DRARUZ_BUILD_BENCH=OFF "${common[@]}"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DRARUZ_TSAN=ON -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF -DRARUZ_BUILD_EXAMPLES=OFF
cmake --build build/tsan -j "$jobs" --target test_mmf test_threads
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L '^(mmf|threads)$'

bash tests/packaging/run.sh build/release
bash tests/abi/check.sh build/release
bash tests/abi/check.sh --self-test

# The 32-bit x86 build: Debian's i386 libraries, the codec library unpacked beside the build.
bash scripts/setup-i386.sh build/i386-codec
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/i386-toolchain.cmake" \
  -DRARUZ_I386_CODEC_DIR="$(pwd)/build/i386-codec" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DRARUZ_WERROR=ON -DRARUZ_BUILD_BENCH=OFF
cmake --build build/i386 -j "$jobs"
ctest --test-dir build/i386 --output-on-failure -j "$jobs"
bash tests/abi/check.sh build/i386
bash tests/packaging/run.sh build/i386
