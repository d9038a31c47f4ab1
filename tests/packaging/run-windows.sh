#!/usr/bin/env bash
# The packaging check of the Windows build: installs it into a scratch prefix and uses it
# as a MinGW host would, with the build tree out of reach, every program run under Wine:
# the installed headers, the tool, a consumer built with CMake and with pkg-config, what
# the DLL exports and which DLLs it needs. Run by tests/packaging/run.sh for a build tree
# that holds bin/RARUZezAvudad.dll; Wine's prefix and server are the caller's
# (scripts/wine-session.sh).
#   tests/packaging/run-windows.sh BUILD
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
consumer=$(cd "$here/../../examples/consumer" && pwd)
build=$(cd "$1" && pwd)
cache="$build/CMakeCache.txt"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
triple=i686-w64-mingw32
# The toolchain file names the compiler, so the cache may not.
cxx=$(setting CMAKE_CXX_COMPILER)
[ -n "$cxx" ] || cxx=$triple-g++-posix
read -r -a flags <<<"$(setting CMAKE_CXX_FLAGS)"
toolchain=$(setting CMAKE_TOOLCHAIN_FILE)
deps=$(setting RARUZ_WINDOWS_DEPS_DIR)
tools=$(setting RARUZ_BUILD_TOOLS)
command -v wine >/dev/null || { echo "packaging: wine is not installed" >&2; exit 1; }

scratch=$(mktemp -d "$build/packaging-XXXXXX")
prefix="$scratch/prefix"
include="$prefix/include"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
dll="$prefix/bin/RARUZezAvudad.dll"
[ -f "$dll" ] || { echo "no DLL installed in $prefix/bin" >&2; exit 1; }
# A program finds the DLL beside itself or on the PATH; the installed one only, never the
# build tree's.
wine_in_prefix() { WINEPATH="Z:${prefix//\//\\}\\bin" wine "$@"; }

source "$here/common.sh"

installed_files() {
  local f status=0
  local files=(bin/RARUZezAvudad.dll bin/libgcc_s_dw2-1.dll bin/libwinpthread-1.dll
    lib/libRARUZezAvudad.dll.a lib/cmake/RARUZezAvudad/RARUZezAvudadConfig.cmake \
    lib/pkgconfig/RARUZezAvudad.pc include/RARUZezAvudad.h)
  [ "$tools" = OFF ] || files+=(bin/tpltool.exe)
  for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || { echo "$f is not installed"; status=1; }
  done
  return $status
}

# The address program links the import library, so the DLL exports each declared function
# that is not inline, with nothing left to auto-import; then it runs.
every_declared_function_links() {
  write_address_program || return 1
  "$cxx" "${flags[@]}" -std=c++20 -Wall -Wextra -Werror -I"$include" "$scratch/addresses.cpp" \
    -o "$scratch/addresses.exe" -L"$prefix/lib" -lRARUZezAvudad -shared-libgcc -static-libstdc++ \
    -Wl,--disable-auto-import || return 1
  wine_in_prefix "$scratch/addresses.exe"
}

tool_runs() {
  wine "$prefix/bin/tpltool.exe" --version
}

# What the DLL exports, by demangled name, is the API and nothing else.
exports_only_the_api() {
  local patterns names leaks
  patterns=$(grep -v '^#' "$here/exported-symbols.txt" | grep -v '^$' | paste -sd'|')
  names=$($triple-objdump -p "$dll" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p')
  leaks=$(c++filt <<<"$names" | grep -vE "$patterns")
  [ -z "$leaks" ] || { echo "the DLL exports internals:"; echo "$leaks"; return 1; }
  # The one data symbol is exported under its own name, for a host's import declaration.
  grep -qx KVColorZero <<<"$names" || { echo "KVColorZero is not exported"; return 1; }
}

# The DLL and the tool need the system's DLLs and the compiler's unwinder with its threads
# DLL, which are installed beside them; no C++ runtime, codec or zlib DLL.
needed_dlls_are_there() {
  local f name status=0
  for f in "$dll" "$prefix"/bin/*.exe; do
    [ -f "$f" ] || continue
    while read -r name; do
      case "${name,,}" in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll | gdi32.dll | ole32.dll | shell32.dll) ;;
        *) [ -f "$prefix/bin/$name" ] || { echo "$(basename "$f") needs $name, which is not installed"; status=1; } ;;
      esac
    done < <($triple-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  return $status
}

find_package_consumer() {
  cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRARUZ_WINDOWS_DEPS_DIR="$deps" &&
    cmake --build "$scratch/consumer" && wine_in_prefix "$scratch/consumer/consumer.exe"
}

pkg_config_consumer() {
  local pc
  pc=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs RARUZezAvudad) || return 1
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" -std=c++20 "$consumer/main.cpp" -o "$scratch/consumer-pc.exe" $pc \
    -static-libstdc++ &&
    wine_in_prefix "$scratch/consumer-pc.exe"
}

check "the DLL, its import library, the runtime DLLs and the package are installed" installed_files
check "only the public headers are installed" public_headers_only
check "installed headers name only installed headers" headers_name_only_installed_headers
check "each installed header compiles alone" headers_stand_alone
check "every declared function links" every_declared_function_links
[ "$tools" = OFF ] || check "the installed tool runs" tool_runs
check "only the API is exported" exports_only_the_api
check "every DLL needed is installed" needed_dlls_are_there
check "find_package consumer" find_package_consumer
check "pkg-config consumer" pkg_config_consumer
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
