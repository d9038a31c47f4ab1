#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and uses it as a host would, with the build
# tree's library out of reach and no LD_LIBRARY_PATH: the installed headers, the tool,
# a consumer built with CMake and with pkg-config, and what the shared object exports.
#   tests/packaging/run.sh BUILD   (a 64-bit or an i386 build tree; a Windows one goes
#                                  to run-windows.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The Windows build has its own check.
if [ -f "${1:?BUILD missing}/bin/RARUZezAvudad.dll" ]; then
  exec bash "$here/run-windows.sh" "$1"
fi
consumer=$(cd "$here/../../examples/consumer" && pwd)
build=$(cd "$1" && pwd)
cache="$build/CMakeCache.txt"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
cxx=$(setting CMAKE_CXX_COMPILER)
read -r -a flags <<<"$(setting CMAKE_CXX_FLAGS)"
toolchain=$(setting CMAKE_TOOLCHAIN_FILE)
# A toolchain named relative to the checkout (as the test command names it) is found
# from here, wherever the consumer is configured.
if [ -n "$toolchain" ] && [ "${toolchain#/}" = "$toolchain" ]; then
  toolchain="$(cd "$here/../.." && pwd)/$toolchain"
fi
libdir_name=$(setting CMAKE_INSTALL_LIBDIR)

scratch=$(mktemp -d "$build/packaging-XXXXXX")
prefix="$scratch/prefix"
include="$prefix/include/RARUZezAvudad"
libdir="$prefix/$libdir_name"
hidden="$scratch/hidden"
mkdir -p "$hidden" "$scratch/tmp"
restore() {
  if compgen -G "$hidden/libRARUZezAvudad.so*" >/dev/null; then mv "$hidden"/libRARUZezAvudad.so* "$build/"; fi
  rm -rf "$scratch"
}
trap restore EXIT
# Programs that use the memory-mapped memory keep their backing files in a scratch folder.
export TMPDIR="$scratch/tmp"
unset LD_LIBRARY_PATH

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
lib=$(find "$libdir" -maxdepth 1 -name 'libRARUZezAvudad.so.*.*' | head -n 1)
[ -n "$lib" ] || { echo "no library installed in $libdir" >&2; exit 1; }
# From here on only the installed library can be found.
mv "$build"/libRARUZezAvudad.so* "$hidden/"

source "$here/common.sh"

# The address program links the installed library and runs.
every_declared_function_links() {
  write_address_program || return 1
  "$cxx" "${flags[@]}" -std=c++20 -Wall -Wextra -Werror -I"$include" "$scratch/addresses.cpp" \
    -o "$scratch/addresses" -L"$libdir" -lRARUZezAvudad -Wl,-rpath,"$libdir" || return 1
  "$scratch/addresses"
}

# The tool finds the library through a RUNPATH relative to itself, and no installed file
# names a folder of the build tree.
runpaths_relative() {
  local runpath f status=0
  runpath=$(readelf -d "$prefix/bin/tpltool" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  tr ':' '\n' <<<"$runpath" | grep -qx "\$ORIGIN/../$libdir_name" ||
    { echo "tpltool's RUNPATH is '$runpath'"; status=1; }
  local entry
  while read -r f; do
    readelf -h "$f" >/dev/null 2>&1 || continue
    while read -r entry; do
      if [[ "$entry" == "$build" || "$entry" == "$build"/* ]]; then
        echo "$f names the build tree in its RUNPATH: $entry"
        status=1
      fi
    done < <(readelf -d "$f" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p' | tr ':' '\n')
  done < <(find "$prefix" -type f)
  return $status
}

tool_runs() {
  "$prefix/bin/tpltool" --version
}

find_package_consumer() {
  local args=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx")
  [ -n "$toolchain" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  cmake -S "$consumer" -B "$scratch/consumer" "${args[@]}" &&
    cmake --build "$scratch/consumer" && "$scratch/consumer/consumer"
}

# A pkg-config consumer outside the system's folders names the folder of the .pc file and,
# at run time, where the library lies (here with an rpath).
pkg_config_consumer() {
  local pc
  pc=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs RARUZezAvudad) || return 1
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" -std=c++20 "$consumer/main.cpp" -o "$scratch/consumer-pc" $pc \
    -Wl,-rpath,"$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=libdir RARUZezAvudad)" &&
    "$scratch/consumer-pc"
}

soname_is_versioned() {
  local soname
  soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [ "$soname" = "libRARUZezAvudad.so.1" ] || { echo "unexpected SONAME: $soname"; return 1; }
}

# Unique-binding symbols would keep the library loaded after dlclose.
no_unique_symbols() {
  ! readelf --dyn-syms -W "$lib" | grep ' UNIQUE '
}

exports_only_the_api() {
  local patterns leaks
  patterns=$(grep -v '^#' "$here/exported-symbols.txt" | grep -v '^$' | paste -sd'|')
  leaks=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- | grep -vE "$patterns")
  [ -z "$leaks" ] || { echo "the shared object exports internals:"; echo "$leaks"; return 1; }
}

check "only the public headers are installed" public_headers_only
check "each installed header compiles alone" headers_stand_alone
check "every declared function links" every_declared_function_links
check "the tool's RUNPATH is relative, none names the build tree" runpaths_relative
check "the installed tool runs" tool_runs
check "find_package consumer" find_package_consumer
check "pkg-config consumer" pkg_config_consumer
check "versioned SONAME" soname_is_versioned
check "no unique symbols" no_unique_symbols
check "only the API is exported" exports_only_the_api
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
