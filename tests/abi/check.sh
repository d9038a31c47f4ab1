#!/usr/bin/env bash
# The ABI check: compares a build's shared object with the ABI as released, kept in abi/
# as an abidw baseline per architecture, and fails on an incompatible change (a removed
# or changed exported function or variable, a type whose size or layout changed); an
# addition passes and is named.
#   tests/abi/check.sh BUILD           compare BUILD's library with its baseline
#   tests/abi/check.sh BUILD --write   write the baseline from BUILD (see docs/abi.md)
#   tests/abi/check.sh --self-test     show on two small libraries that a changed record
#                                      and a removed function fail and an addition passes
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# The baseline's text names no folder of the machine that wrote it.
write_abi() {  # LIBRARY OUT SOURCE_DIR
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs "$1" --out-file "$2" || return 1
  sed -i "s|path='$3/|path='|g" "$2"
}

# Prints the verdict on BASELINE against LIBRARY; fails on an incompatible change.
compare() {  # BASELINE LIBRARY
  local report status counts
  report=$(abidiff --no-show-locs "$1" "$2")
  status=$?
  if ((status & 3)); then
    echo "abi: abidiff could not compare $1 with $2 (status $status)"
    echo "$report"
    return 1
  fi
  # abidiff sets bit 8 only for some incompatible changes (a removed symbol); a changed
  # function or variable (parameter or type size, layout, virtual table) sets only bit 4,
  # so the summary's Removed and Changed counts decide.
  counts=$(grep -E '^(Functions|Variables|Function symbols|Variable symbols) changes summary:' <<<"$report" |
    grep -oE '[0-9]+ (Removed|Changed)' | awk '{s += $1} END {print s + 0}')
  if ((status & 8)) || [ "$counts" -gt 0 ]; then
    echo "abi: INCOMPATIBLE change against $(basename "$1"):"
    echo "$report"
    return 1
  fi
  if ((status & 4)); then
    echo "abi: compatible additions against $(basename "$1"):"
    grep -E 'changes summary:|^  \[A\]' <<<"$report"
  else
    echo "abi: no change against $(basename "$1")"
  fi
}

self_test() {
  local work status=0
  work=$(mktemp -d "$root/build/abi-self-test-XXXXXX")
  trap 'rm -rf "$work"' RETURN
  make_lib() {  # NAME SOURCE
    printf '%s\n' "$2" >"$work/$1.cpp"
    g++ -g -O0 -shared -fPIC -fvisibility=hidden -Wl,-soname,libabitest.so.1 \
      "$work/$1.cpp" -o "$work/$1.so"
  }
  local api='#define API __attribute__((visibility("default")))'
  make_lib v1 "$api
struct API Record { int a; short b; };
API int Get(Record* r) { return r->a; }
API int Count() { return 1; }" || return 1
  make_lib added "$api
struct API Record { int a; short b; };
API int Get(Record* r) { return r->a; }
API int Count() { return 1; }
API int Limit(int n) { return n; }" || return 1
  make_lib grown "$api
struct API Record { int a; short b; long long c; };
API int Get(Record* r) { return r->a; }
API int Count() { return 1; }" || return 1
  make_lib removed "$api
struct API Record { int a; short b; };
API int Get(Record* r) { return r->a; }" || return 1
  write_abi "$work/v1.so" "$work/v1.abi" "$work" || return 1
  expect() {  # WANT(pass|fail) LIBRARY
    if compare "$work/v1.abi" "$work/$2.so" >"$work/out"; then got=pass; else got=fail; fi
    if [ "$got" = "$1" ]; then
      echo "abi self-test: $2: $got, as it should ($(head -n 1 "$work/out"))"
    else
      echo "abi self-test: $2: $got, where it should $1:"
      cat "$work/out"
      status=1
    fi
  }
  expect pass v1
  expect pass added
  expect fail grown
  expect fail removed
  return $status
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi
build=$(cd "${1:?BUILD missing}" && pwd)
lib=$(find "$build" -maxdepth 1 -name 'libRARUZezAvudad.so.*.*' | head -n 1)
[ -n "$lib" ] || { echo "no shared object in $build" >&2; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
# One baseline per architecture: pointer and long widths give each its own layouts.
case "$(readelf -h "$lib" | sed -n 's/^ *Class: *//p')" in
  ELF32) baseline="$root/abi/$soname.i386.abi" ;;
  *) baseline="$root/abi/$soname.abi" ;;
esac
if [ "${2:-}" = --write ]; then
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  write_abi "$lib" "$baseline" "$source_dir" && echo "abi: wrote $(basename "$baseline")"
  exit
fi
[ -f "$baseline" ] || { echo "abi: no baseline $(basename "$baseline") for $soname" >&2; exit 1; }
compare "$baseline" "$lib"
