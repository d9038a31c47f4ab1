#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and uses it as a host would, with the build
# tree's library out of reach and no LD_LIBRARY_PATH: the installed headers and their
# include path, the tool, a consumer built with CMake and with pkg-config, the host
# example, the documents and the API reference, and what the shared object exports.
#   tests/packaging/run.sh BUILD   (a 64-bit or an i386 build tree; a Windows one goes
#                                  to run-windows.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The Windows build has its own check.
if [ -f "${1:?BUILD missing}/bin/RARUZezAvudad.dll" ]; then
  exec bash "$here/run-windows.sh" "$1"
fi
consumer=$(cd "$here/../../examples/consumer" && pwd)
host_example=$(cd "$here/../../examples/host" && pwd)
samples=$(cd "$here/../../examples/samples" && pwd)
man_page="$here/../../tools/tpltool.1"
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
include="$prefix/include"
docdir="$prefix/share/doc/RARUZezAvudad"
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

# A host's include path is the prefix's include folder alone: in it lie the umbrella
# header and the RARUZezAvudad folder, nothing with a generic name; CMake and pkg-config
# both name that folder, and a header is reached under RARUZezAvudad/.
include_path_is_include_alone() {
  local entries cflags cmake_dirs
  entries=$(cd "$include" && ls -A | tr '\n' ' ')
  [ "$entries" = "RARUZezAvudad RARUZezAvudad.h " ] || { echo "include/ holds: $entries"; return 1; }
  cflags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags RARUZezAvudad) || return 1
  read -r cflags <<<"$cflags"
  [[ "$cflags" == -I* ]] && [ "$(cd "${cflags#-I}" && pwd -P)" = "$(cd "$include" && pwd -P)" ] ||
    { echo "pkg-config --cflags: $cflags"; return 1; }
  cmake_dirs=$(sed -n 's/.*INTERFACE_INCLUDE_DIRECTORIES "\(.*\)".*/\1/p' \
    "$libdir/cmake/RARUZezAvudad/RARUZezAvudadTargets.cmake")
  [ "$cmake_dirs" = '${_IMPORT_PREFIX}/include' ] || { echo "CMake include folders: $cmake_dirs"; return 1; }
  printf '#include <RARUZezAvudad/comic/comic_store.h>\n#include <RARUZezAvudad.h>\nint main() { CJXDOMemComic c; return c.GetTotalSize(); }\n' \
    >"$scratch/one-header.cpp"
  "$cxx" "${flags[@]}" -std=c++20 -Wall -Wextra -Werror $cflags "$scratch/one-header.cpp" \
    -o "$scratch/one-header" -L"$libdir" -lRARUZezAvudad -Wl,-rpath,"$libdir" && "$scratch/one-header"
}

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

# The documents, the JSON schemas and the API reference are installed, and the man page's
# SEE ALSO names the documents that are there.
docs_installed() {
  local f status=0
  for f in README.md tpltool.md template-json.md template.schema.json tpltool-info.schema.json \
    api/index.html; do
    [ -s "$docdir/$f" ] || { echo "not installed: share/doc/RARUZezAvudad/$f"; status=1; }
  done
  local see_also
  see_also=$(MANPAGER=cat MANWIDTH=1000 man -l "$prefix/share/man/man1/tpltool.1" |
    sed -n '/^SEE ALSO/,/^[A-Z]/p')
  for f in share/doc/RARUZezAvudad tpltool.md template-json.md template.schema.json \
    tpltool-info.schema.json api/index.html; do
    grep -qF "$f" <<<"$see_also" || { echo "the man page's SEE ALSO does not name $f"; status=1; }
  done
  cmp -s "$man_page" "$prefix/share/man/man1/tpltool.1" || { echo "the installed man page differs"; status=1; }
  return $status
}

# The API reference has a page for each exported class and names the failure call.
api_reference_covers_the_api() {
  local page status=0
  for page in classCJXDOMemKey.html classCJXDOMemExpression.html classCJXDOMemComic.html \
    classCFileException.html struct__KVImage.html struct__JXDOMemComicExtInfo.html; do
    [ -s "$docdir/api/$page" ] || { echo "the API reference has no $page"; status=1; }
  done
  grep -rqF "RARUZGetLastFileError" "$docdir/api" || { echo "the API reference does not name RARUZGetLastFileError"; status=1; }
  grep -qF "hundredths of a frame" "$docdir/api/structComicKey.html" ||
    { echo "the API reference does not give the keys' unit"; status=1; }
  return $status
}

# The host example, built with CMake against the installed copy, loads every sample kind,
# plays, saves packages and reports the cause of the failure it provokes.
host_example_runs() {
  local args=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx")
  [ -n "$toolchain" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  mkdir -p "$scratch/host-out"
  cmake -S "$host_example" -B "$scratch/host" "${args[@]}" && cmake --build "$scratch/host" &&
    "$scratch/host/host" "$samples" "$scratch/host-out" | tee "$scratch/host.txt" &&
    grep -qx "host: all calls done" "$scratch/host.txt" &&
    [ -s "$scratch/host-out/wave-copy.pak" ] && [ -s "$scratch/host-out/smile-copy.pak" ]
}

check "only the public headers are installed" public_headers_only
check "the include path is include/ alone" include_path_is_include_alone
check "installed headers name only installed headers" headers_name_only_installed_headers
check "each installed header compiles alone" headers_stand_alone
check "every declared function links" every_declared_function_links
check "the tool's RUNPATH is relative, none names the build tree" runpaths_relative
check "the installed tool runs" tool_runs
check "find_package consumer" find_package_consumer
check "pkg-config consumer" pkg_config_consumer
check "the host example runs against the installed copy" host_example_runs
check "the documents are installed and the man page names them" docs_installed
check "the API reference covers the API" api_reference_covers_the_api
check "versioned SONAME" soname_is_versioned
check "no unique symbols" no_unique_symbols
check "only the API is exported" exports_only_the_api
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
