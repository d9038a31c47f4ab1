#!/usr/bin/env bash
# The ABI check: compares a build's shared object with the ABI as released, kept in abi/
# as an abidw baseline per architecture, and fails on an incompatible change (a removed
# or changed exported function or variable, a type whose size or layout changed); an
# addition passes and is named. The Windows DLL, which abidw cannot read, is compared by
# its export table: a name gone (a removed function, or one whose parameters changed, as
# the C++ names carry them) fails, a new name passes and is named.
#   tests/abi/check.sh BUILD           compare BUILD's library with its baseline
#   tests/abi/check.sh BUILD --write   write the baseline from BUILD (see docs/abi.md)
#   tests/abi/check.sh --self-test     show on small libraries (ELF, and DLLs where the
#                                      MinGW compiler is installed) that a changed record
#                                      or parameter and a removed function fail and an
#                                      addition passes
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

# The names a DLL exports, one a line, sorted; ordinals are left out, as an addition
# renumbers them.
pe_exports() {  # DLL
  i686-w64-mingw32-objdump -p "$1" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' |
    LC_ALL=C sort -u
}

# Prints the verdict on the export list BASELINE against DLL; fails when a name is gone.
compare_exports() {  # BASELINE DLL
  local now removed added
  now=$(pe_exports "$2")
  [ -n "$now" ] || { echo "abi: $2 exports nothing"; return 1; }
  removed=$(LC_ALL=C comm -23 "$1" <(echo "$now"))
  added=$(LC_ALL=C comm -13 "$1" <(echo "$now"))
  if [ -n "$removed" ]; then
    echo "abi: INCOMPATIBLE change against $(basename "$1"): exports gone:"
    sed 's/^/  /' <<<"$removed"
    [ -z "$added" ] || { echo "  and new:"; sed 's/^/  /' <<<"$added"; }
    return 1
  fi
  if [ -n "$added" ]; then
    echo "abi: compatible additions against $(basename "$1"):"
    sed 's/^/  [A] /' <<<"$added"
  else
    echo "abi: no change against $(basename "$1")"
  fi
}

# Runs COMPARE BASELINE LIBRARY and says whether it passed or failed as WANT says.
expect() {  # COMPARE BASELINE WANT(pass|fail) LIBRARY
  local got out
  if out=$("$1" "$2" "$4"); then got=pass; else got=fail; fi
  if [ "$got" = "$3" ]; then
    echo "abi self-test: $(basename "$4"): $got, as it should ($(head -n 1 <<<"$out"))"
  else
    echo "abi self-test: $(basename "$4"): $got, where it should $3:"
    echo "$out"
    return 1
  fi
}

pe_self_test() {
  local work=$1 status=0 cxx=i686-w64-mingw32-g++-posix
  make_dll() {  # NAME SOURCE
    printf '%s\n' "$2" >"$work/$1.cpp"
    "$cxx" -shared -Wl,--exclude-all-symbols "$work/$1.cpp" -o "$work/$1.dll"
  }
  local api='#define API __declspec(dllexport)'
  make_dll v1 "$api
API extern const int Zero; const int Zero = 0;
struct API Record { int a; short b; int Get() const; }; int Record::Get() const { return a; }
API int Count() { return 1; }
API int Scale(int n) { return n; }
int Hidden() { return 2; }" || return 1
  make_dll added "$api
API extern const int Zero; const int Zero = 0;
struct API Record { int a; short b; int Get() const; }; int Record::Get() const { return a; }
API int Count() { return 1; }
API int Scale(int n) { return n; }
API int Limit(int n) { return n; }" || return 1
  make_dll changed "$api
API extern const int Zero; const int Zero = 0;
struct API Record { int a; short b; int Get() const; }; int Record::Get() const { return a; }
API int Count() { return 1; }
API int Scale(long long n) { return int(n); }" || return 1
  make_dll removed "$api
struct API Record { int a; short b; int Get() const; }; int Record::Get() const { return a; }
API int Count() { return 1; }
API int Scale(int n) { return n; }" || return 1
  pe_exports "$work/v1.dll" >"$work/v1.exports"
  # The baseline holds what was marked for export, and nothing else.
  if [ "$(paste -sd' ' "$work/v1.exports")" != "Zero _Z5Countv _Z5Scalei _ZNK6Record3GetEv" ]; then
    echo "abi self-test: the DLL's export list is not what it exports: $(paste -sd' ' "$work/v1.exports")"
    status=1
  fi
  expect compare_exports "$work/v1.exports" pass "$work/v1.dll" || status=1
  expect compare_exports "$work/v1.exports" pass "$work/added.dll" || status=1
  expect compare_exports "$work/v1.exports" fail "$work/changed.dll" || status=1
  expect compare_exports "$work/v1.exports" fail "$work/removed.dll" || status=1
  return $status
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
  expect compare "$work/v1.abi" pass "$work/v1.so" || status=1
  expect compare "$work/v1.abi" pass "$work/added.so" || status=1
  expect compare "$work/v1.abi" fail "$work/grown.so" || status=1
  expect compare "$work/v1.abi" fail "$work/removed.so" || status=1
  if command -v i686-w64-mingw32-g++-posix >/dev/null; then
    pe_self_test "$work" || status=1
  else
    echo "abi self-test: no MinGW compiler, the DLL's checks not run"
  fi
  return $status
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi
build=$(cd "${1:?BUILD missing}" && pwd)
dll="$build/bin/RARUZezAvudad.dll"
if [ -f "$dll" ]; then
  # One baseline per DLL architecture; the DLL's name carries no version.
  baseline="$root/abi/RARUZezAvudad.dll.i686.exports"
  if [ "${2:-}" = --write ]; then
    pe_exports "$dll" >"$baseline" && echo "abi: wrote $(basename "$baseline")"
    exit
  fi
  [ -f "$baseline" ] || { echo "abi: no baseline $(basename "$baseline")" >&2; exit 1; }
  compare_exports "$baseline" "$dll"
  exit
fi
# The library the build links (a tree built at an earlier version also holds that file).
lib=$(readlink -f "$build/libRARUZezAvudad.so" 2>/dev/null || true)
[ -f "$lib" ] || lib=$(find "$build" -maxdepth 1 -name 'libRARUZezAvudad.so.*.*' | head -n 1)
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
