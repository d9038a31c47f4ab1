#!/usr/bin/env bash
# Installs a built tree into a scratch prefix, builds a consumer against it with CMake
# and with pkg-config, and checks what the shared object exports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
consumer=$(cd "$here/../../examples/consumer" && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
lib=$(find "$scratch/prefix" -name 'libRARUZezAvudad.so.*.*' | head -n 1)
# The memory-mapped image of the consumer keeps its backing file in a scratch folder.
export TMPDIR="$scratch"

# The tool is installed beside the library and runs from the prefix.
tool="$scratch/prefix/bin/tpltool"
[ -x "$tool" ] || { echo "tpltool is not installed" >&2; exit 1; }
LD_LIBRARY_PATH=$(dirname "$lib") "$tool" --version >/dev/null

cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH=$(dirname "$lib") "$scratch/consumer/consumer"

libdir=$(dirname "$lib")
PKG_CONFIG_PATH="$libdir/pkgconfig" c++ -std=c++20 "$consumer/main.cpp" -o "$scratch/consumer-pc" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs RARUZezAvudad)
LD_LIBRARY_PATH="$libdir" "$scratch/consumer-pc"

soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libRARUZezAvudad.so.1" ] || { echo "unexpected SONAME: $soname" >&2; exit 1; }

if readelf --dyn-syms -W "$lib" | grep -q ' UNIQUE '; then
  echo "unique-binding symbols would keep the library loaded after dlclose:" >&2
  readelf --dyn-syms -W "$lib" | grep ' UNIQUE ' >&2
  exit 1
fi

patterns=$(grep -v '^#' "$here/exported-symbols.txt" | grep -v '^$' | paste -sd'|')
leaks=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- | grep -vE "$patterns" || true)
if [ -n "$leaks" ]; then
  echo "the shared object exports internals:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "packaging: 4 passed, 0 failed"
