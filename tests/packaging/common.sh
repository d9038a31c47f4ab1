# Sourced by run.sh and run-windows.sh: the checks of an installed copy that do not depend
# on the platform. The caller sets cxx, flags (an array), include, scratch and here.

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@" >"$scratch/out" 2>&1; then
    passed=$((passed + 1))
    echo "packaging: $name: ok"
  else
    failed=$((failed + 1))
    echo "packaging: $name: FAILED" >&2
    sed 's/^/  /' "$scratch/out" >&2
  fi
}

# The installed headers are exactly the umbrella header and what it includes.
public_headers_only() {
  local wanted installed
  wanted=$("$cxx" "${flags[@]}" -std=c++20 -MM -I"$include" "$include/RARUZezAvudad.h" |
    tr ' \\' '\n\n' | grep "^$include/" | sort -u)
  installed=$(find "$include" -type f | sort)
  diff <(echo "$wanted") <(echo "$installed")
}

# No installed header names a header that is not installed, in an include or a comment.
headers_name_only_installed_headers() {
  local h name status=0
  while read -r h; do
    while read -r name; do
      [ -f "$include/RARUZezAvudad/$name" ] || [ -f "$include/$name" ] ||
        find "$include" -name "$(basename "$name")" | grep -q . ||
        { echo "${h#"$include"/} names $name, which is not installed"; status=1; }
    done < <(grep -v '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$h" |
      grep -oE '[A-Za-z0-9_/]+\.h\b' | sort -u)
  done < <(find "$include" -type f -name '*.h')
  return $status
}

# Every installed header compiles on its own.
headers_stand_alone() {
  local h status=0
  while read -r h; do
    echo "#include \"${h#"$include"/}\"" >"$scratch/one.cpp"
    "$cxx" "${flags[@]}" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
      -I"$include" "$scratch/one.cpp" || { echo "$h does not compile alone"; status=1; }
  done < <(find "$include" -type f -name '*.h')
  return $status
}

# Writes $scratch/addresses.cpp, a program that takes the address of every function the
# installed headers declare (the list comes from Clang's syntax tree of all of them), so
# that linking it needs every one of them from the installed library.
write_address_program() {
  local h
  while read -r h; do echo "#include \"${h#"$include"/}\""; done < <(find "$include" -type f -name '*.h' | sort) \
    >"$scratch/all.cpp"
  clang++ "${flags[@]}" -std=c++20 -fsyntax-only -Xclang -ast-dump=json -I"$include" \
    "$scratch/all.cpp" >"$scratch/ast.json" || return 1
  jq -c --arg dir "$include/" -f "$here/header-functions.jq" "$scratch/ast.json" >"$scratch/functions" || return 1
  # The list must hold free functions, members and static members of the API.
  local name
  jq -r '(.scope + [.cls // empty] + [.name]) | join("::")' "$scratch/functions" >"$scratch/names"
  for name in KVImageCreate MMFAlloc CJXDOMemKey::InsertKey CJXDOMemComic::GetComic \
    CFileException::CauseName; do
    grep -qx "$name" "$scratch/names" || { echo "the function list misses $name"; return 1; }
  done
  jq -r -f "$here/address-program.jq" --slurp "$scratch/functions" >"$scratch/addresses.cpp" || return 1
  sed -i "1r $scratch/all.cpp" "$scratch/addresses.cpp"
}
