# Sourced by the comparisons of a Linux build and a Windows build:
#   two_builds NAME LINUX_PROGRAM WINDOWS_PROGRAM LINUX_BUILD WINDOWS_BUILD
# sets root (the source tree), linux and windows (the builds), linux_program and
# windows_program (each checked to be built), and scratch: a fresh folder NAME-XXXXXX in
# the Windows build, removed when the script ends.
two_builds() {
  local name=$1 linux_rel=$2 windows_rel=$3
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  linux=$(cd "${4:?LINUX_BUILD missing}" && pwd)
  windows=$(cd "${5:?WINDOWS_BUILD missing}" && pwd)
  linux_program="$linux/$linux_rel"
  windows_program="$windows/$windows_rel"
  local f
  for f in "$linux_program" "$windows_program"; do
    [ -f "$f" ] || { echo "${name//-/ }: $f is not built" >&2; exit 1; }
  done
  scratch=$(mktemp -d "$windows/$name-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}
