#!/usr/bin/env bash
# Runs the library's main job, the tool's commands on the sample files, with a Linux
# build's tpltool and a Windows build's tpltool.exe (under Wine, in the caller's session,
# given Windows paths: a drive letter and backslashes), and compares what each writes,
# byte for byte; the package that build makes from dump's text is the sample's own bytes.
#   tests/crossbuild/same_tool_output.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/two_builds.sh"
two_builds same-tool-output tools/tpltool bin/tpltool.exe "$@"
linux_tool=$linux_program
windows_tool=$windows_program
mkdir -p "$scratch/linux" "$scratch/windows" "$scratch/tmp"
export TMPDIR="$scratch/tmp"

# A path as the Windows program names it: on the drive Wine maps to the root.
win() { echo "Z:${1//\//\\}"; }

# OUT_DIR SAMPLES TOOL...: the main job's commands; the listing of what they say goes to
# OUT_DIR/said.txt, with the folders as the program named them left out.
main_job() {
  local out=$1 s=$2 sep=$3
  shift 3
  {
    "$@" info "$s${sep}smile.tpl" "$s${sep}smile.pak" "$s${sep}wave.cft" "$s${sep}wave.cf4" \
      "$s${sep}wave.pak" "$s${sep}wave-stamp.png"
    "$@" play "$s${sep}wave.pak"
    "$@" preview "$s${sep}wave.pak" -o "$out${sep}wave-preview.png"
    "$@" preview "$s${sep}wave.pak" -o "$out${sep}wave.gif"
    "$@" preview "$s${sep}smile.pak" -o "$out${sep}smile-preview.png"
    "$@" extract "$s${sep}wave.pak" -o "$out${sep}wave"
    "$@" resize "$s${sep}wave-stamp.png" --size 96x48 -o "$out${sep}wave-stamp-96x48.png"
    "$@" dump "$s${sep}wave.pak" -o "$out${sep}wave-text"
    "$@" build "$out${sep}wave-text" -o "$out${sep}wave-rebuilt.pak"
  } >"$scratch/said.raw"
}

status=0
main_job "$scratch/linux" "$root/examples/samples" / "$linux_tool" ||
  { echo "same tool output: the Linux tool failed" >&2; status=1; }
sed "s|$root/examples/samples/||g; s|$scratch/linux/||g" "$scratch/said.raw" >"$scratch/linux.said"
main_job "$(win "$scratch/windows")" "$(win "$root/examples/samples")" '\' wine "$windows_tool" ||
  { echo "same tool output: the Windows tool failed" >&2; status=1; }
tr '\\' / <"$scratch/said.raw" |
  sed "s|Z:$root/examples/samples/||g; s|Z:$scratch/windows/||g" >"$scratch/windows.said"

cmp "$root/examples/samples/wave.pak" "$scratch/windows/wave-rebuilt.pak" ||
  { echo "same tool output: the Windows build's rebuilt wave.pak is not the sample's bytes" >&2; status=1; }
diff -r "$scratch/linux" "$scratch/windows" ||
  { echo "same tool output: the files written differ" >&2; status=1; }
diff "$scratch/linux.said" "$scratch/windows.said" ||
  { echo "same tool output: what the commands say differs" >&2; status=1; }
[ "$status" = 0 ] && echo "same tool output: $(find "$scratch/windows" -type f | wc -l) files and the commands' words alike"
exit $status
