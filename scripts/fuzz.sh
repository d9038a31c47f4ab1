#!/usr/bin/env bash
# Fuzzing under AddressSanitizer and UndefinedBehaviorSanitizer (Clang's libFuzzer).
#   scripts/fuzz.sh TARGET MINUTES   a campaign of one target (e.g. comic_binary_fuzz)
#   scripts/fuzz.sh seeds            writes the seed inputs into tests/fuzz/corpus/
#   scripts/fuzz.sh all MINUTES [N]  a campaign of every target, N side by side (6)
#   scripts/fuzz.sh coverage [T...]  line coverage of each target's readers by its corpus
#   scripts/fuzz.sh list             the targets
# A campaign starts from the checked-in corpus, works in build/fuzz/campaigns/TARGET/
# (its corpus, crash inputs and log) with a private TMPDIR, and ends with libFuzzer's
# figures.
# With FUZZ_MERGE=1 the inputs that found new paths are merged, minimised, into the
# checked-in corpus. FUZZ_JOBS (default 8) bounds the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/fuzz
fuzz_dir=tests/fuzz

targets() { for f in "$fuzz_dir"/*_fuzz.cpp; do basename "$f" .cpp; done; }

# The longest input worth trying: a little above the largest thing each format holds.
max_len() {
  case "$1" in
    comic_import_fuzz) echo 29000 ;;         # three 9616-byte records and a count
    expression_import_fuzz) echo 12000 ;;    # a few templates and a count
    comic_binary_fuzz | comic_files_io_fuzz | image_load_fuzz | package_walk_fuzz) echo 16384 ;;
    template_json_fuzz) echo 16384 ;;        # a dump of a small template, or a part of one
    zoom_fuzz) echo 1024 ;;                  # a header and pixels that repeat over the source
    comic_set_fuzz) echo 4096 ;;             # four records' fields and a few patches
    tool_template_fuzz) echo 100000 ;;       # the largest sample package, with room to grow
    tool_png_plain_fuzz) echo 8192 ;;        # a small picture and the chunks around it
    tool_diff_fuzz) echo 180000 ;;           # two samples side by side
    tool_build_fuzz) echo 32768 ;;           # a sample's dump folder, images included
    *) echo 8192 ;;
  esac
}

# AddressSanitizer options of a target beyond the common ones. zoom_fuzz frees a few
# hundred kilobytes of rows of every size per input: the default 256 MB quarantine of
# freed blocks, and the allocator keeping the pages of every size it ever held, made
# most of its campaign's memory. 4 MB of quarantine still holds more than any one input
# frees, so a use after free inside an input is caught; free pages go back every 500 ms.
asan_extra() {
  case "$1" in
    zoom_fuzz) echo ":quarantine_size_mb=4:allocator_release_to_os_interval_ms=500" ;;
  esac
}

# The sources whose reading of outside data each target exercises.
readers() {
  case "$1" in
    key_blob_fuzz) echo stores/key_track_*.cpp ;;
    comic_record_fuzz) echo comic/comic_record_ops.cpp comic/comic_played_form.cpp \
      comic/comic_extension.cpp comic/comic_set_build.cpp comic/comic_text_forms.cpp ;;
    comic_binary_fuzz) echo comic/comic_binary_*.cpp ;;
    comic_files_fuzz) echo comic/comic_files_parse.cpp ;;
    comic_files_io_fuzz) echo comic/comic_files_read.cpp comic/comic_files_package.cpp \
      comic/comic_files_source.cpp ;;
    comic_import_fuzz) echo comic/comic_store_frame.cpp ;;
    comic_set_fuzz) echo comic/comic_set_build.cpp comic/comic_played_form.cpp comic/comic_extension.cpp ;;
    expression_import_fuzz) echo expression/expression_store_frame.cpp \
      expression/expression_templates.cpp expression/expression_set.cpp ;;
    expression_tpl_fuzz) echo expression/expression_files_text.cpp ;;
    expression_pak_fuzz) echo expression/expression_files_package.cpp expression/expression_files.cpp ;;
    package_walk_fuzz) echo package/ie_file_module.cpp ;;
    image_load_fuzz) echo image/load/kv_image_load*.cpp ;;
    expression_files_fuzz) echo expression/expression_files_text.cpp \
      expression/expression_files_package.cpp ;;
    rgbe_decode_fuzz) echo image/rgbe/rgbe_*.cpp ;;
    template_json_fuzz) echo tools/textform/json_checks.cpp tools/textform/template_json_*.cpp \
      tools/textform/template_parse.cpp tools/text/template_text.cpp tools/text/unicode.cpp ;;
    tool_template_fuzz) echo tools/cli/cmd_info.cpp tools/cli/cmd_preview.cpp tools/cli/cmd_dump.cpp \
      tools/inspect/describe.cpp tools/inspect/loaded_files.cpp tools/inspect/package_reader.cpp \
      tools/inspect/block_walk.cpp tools/textform/template_dump.cpp tools/textform/template_images.cpp \
      tools/pictures/canvas.cpp tools/pictures/gif_writer.cpp ;;
    tool_picture_header_fuzz) echo tools/pictures/picture_header.cpp ;;
    tool_png_plain_fuzz) echo tools/pictures/png_plain_read.cpp tools/pictures/inflate/whole_inflate_*.cpp ;;
    tool_diff_fuzz) echo tools/cli/cmd_diff.cpp tools/textform/template_diff.cpp tools/textform/template_dump.cpp \
      tools/textform/template_parse.cpp tools/inspect/loaded_files.cpp tools/inspect/package_reader.cpp ;;
    tool_build_fuzz) echo tools/cli/cmd_build.cpp tools/textform/template_parse.cpp \
      tools/textform/template_write.cpp tools/textform/template_images.cpp tools/textform/json_checks.cpp \
      tools/textform/template_json_*.cpp ;;
    zoom_fuzz) echo image/resample/zoom.cpp image/resample/scanline.cpp image/resample/pic.cpp \
      image/resample/kv_image_resize.cpp ;;
  esac
}

# A little-endian length of 2 or 3 bytes, as the tool targets read them.
le() {
  local n=$1 i
  for ((i = 0; i < $2; i++)); do printf "\\$(printf %03o $(((n >> (8 * i)) & 255)))"; done
}

# The tool targets' seeds: the samples as files of each kind, pairs of them for diff, and
# the samples' dumps (tpltool dump -o) as bundles of the folder's files for build.
tool_seeds() {
  local work=$1 s=examples/samples out
  cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target tpltool >/dev/null
  out="$fuzz_dir/corpus/tool_template_fuzz"
  mkdir -p "$out"
  { printf '\000'; cat $s/wave.pak; } >"$out/seed-wave-pak"
  { printf '\001'; cat $s/wave.cf4; } >"$out/seed-wave-cf4"
  { printf '\002'; cat $s/wave.cft; } >"$out/seed-wave-cft"
  { printf '\003'; cat $s/smile.tpl; } >"$out/seed-smile-tpl"
  { printf '\060'; cat $s/smile.pak; } >"$out/seed-smile-pak-json-gif"
  { printf '\004'; le "$(stat -c %s $s/wave.cft)" 2; cat $s/wave.cft $s/wave.sib; } >"$out/seed-wave-cft-sib"
  out="$fuzz_dir/corpus/tool_diff_fuzz"
  mkdir -p "$out"
  { printf '\010'; le "$(stat -c %s $s/wave.pak)" 3; cat $s/wave.pak $s/wave.cf4; } >"$out/seed-wave-pak-cf4"
  { printf '\203'; le "$(stat -c %s $s/smile.tpl)" 3; cat $s/smile.tpl $s/smile.pak; } >"$out/seed-smile-tpl-pak"
  { printf '\002'; le "$(stat -c %s $s/wave.cft)" 3; cat $s/wave.cft $s/wave.pak; } >"$out/seed-wave-cft-pak"
  out="$fuzz_dir/corpus/tool_build_fuzz"
  mkdir -p "$out"
  local sample kind names n i f
  names=(template.json thumbnail.png stamp.png original.png thumbnail.raw stamp.raw original.raw)
  for sample in wave.pak:0 wave.cf4:1 smile.pak:0 smile.tpl:2; do
    kind=${sample#*:}
    sample=${sample%:*}
    rm -rf "$work/dump"
    TMPDIR="$work" ASAN_OPTIONS=detect_leaks=0 "$build/tools/tpltool" dump -o "$work/dump" "$s/$sample"
    {
      printf "\\$(printf %03o "$kind")"
      for i in "${!names[@]}"; do
        f="$work/dump/${names[$i]}"
        [[ -f "$f" ]] || continue
        n=$(stat -c %s "$f")
        printf "\\$(printf %03o "$i")"
        le "$n" 3
        cat "$f"
      done
    } >"$out/seed-${sample/./-}"
    [[ $sample != smile.pak ]] || cp -r "$work/dump" "$work/smile-dump"
  done
  large_header_seeds "$work"
}

# Seeds of a few hundred bytes whose headers claim pictures at and past the library's
# pixel limit (2^28), which no input under max_len could grow into: PNG and TIFF files
# for the loader, the same PNG as a dump's thumbnail for build, and the sample ".cf4"
# with its stamp claiming 16384 x 16384 pixels in 48 bytes, for the comic readers.
large_header_seeds() {
  python3 - "$fuzz_dir/corpus" "$1" <<'PY'
import struct, sys, zlib
corpus, work = sys.argv[1], sys.argv[2]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    row = zlib.compress(b"\0" + b"\x80" * 16)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", row) + chunk(b"IEND", b"")

def tiff(width, height):
    tags = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
            (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, height), (279, 4, 16)]
    ifd = struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        ifd += struct.pack("<HHII", tag, kind, 1, value) if kind == 4 else struct.pack("<HHIHH", tag, kind, 1, value, 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + b"\x80" * 16

def put(target, name, data):
    with open(f"{corpus}/{target}/seed-{name}", "wb") as f:
        f.write(data)

put("image_load_fuzz", "png-at-pixel-limit", b"\4" + png(16384, 16384))
put("image_load_fuzz", "png-past-pixel-limit", b"\4" + png(16385, 16384))
put("image_load_fuzz", "tiff-past-pixel-limit", b"\7" + tiff(20000, 20000))

# The sample's stamp chunk cut to 48 pixel bytes, its head claiming 16384 x 16384.
cf4 = bytearray(open("examples/samples/wave.cf4", "rb").read())
at = cf4.index(b"img\0")
struct.pack_into("<I", cf4, at + 8, 12 + 48)
struct.pack_into("<ii", cf4, at + 16, 16384, 16384)
count = struct.unpack_from("<i", cf4, 4)[0]
del cf4[at + 16 + 12 + 48:]
put("comic_files_io_fuzz", "cf4-stamp-claims-2-28-pixels", b"\1" + bytes(cf4))
put("tool_template_fuzz", "cf4-stamp-claims-2-28-pixels", b"\1" + bytes(cf4))

# A dump of smile.pak whose thumbnail claims the limit's pixels.
doc = open(f"{work}/smile-dump/template.json", "rb").read()
thumb = png(16384, 16384)
bundle = b"\0" + b"\0" + struct.pack("<I", len(doc))[:3] + doc + b"\1" + struct.pack("<I", len(thumb))[:3] + thumb
put("tool_build_fuzz", "smile-pak-thumbnail-claims-2-28-pixels", bundle)
PY
}

configure() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DRARUZ_SANITIZE=ON -DRARUZ_FUZZ=ON -DRARUZ_BUILD_BENCH=OFF -DRARUZ_BUILD_EXAMPLES=OFF \
    >/dev/null
}

case "${1:-}" in
  list)
    targets
    exit 0
    ;;
  seeds)
    configure
    cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target fuzz_make_seeds >/dev/null
    work=$(mktemp -d "$root/$build/seeds-XXXXXX")
    TMPDIR="$work" ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/fuzz_make_seeds" "$fuzz_dir/corpus"
    # Tiny pictures of every type the loader takes, made by the codec library's own tool;
    # the first byte of an image_load_fuzz input names the file (see the target).
    images="$fuzz_dir/corpus/image_load_fuzz"
    mkdir -p "$images"
    i=0
    for ext in bmp dib jpg jpeg png tga gif tif tiff; do
      # Written under a bare name from inside the folder: a TIFF keeps its file name.
      out="a.$ext"
      case "$ext" in
        dib) (cd "$work" && gm convert -size 3x2 gradient:red-blue "bmp:$out") ;;
        png) (cd "$work" && gm convert -size 3x2 gradient:red-blue -matte -fill '#00f8' \
          -draw 'point 1,1' "$out") ;;
        *) (cd "$work" && gm convert -size 3x2 gradient:red-blue "$out") ;;
      esac
      { printf "\\$(printf %03o "$i")"; cat "$work/$out"; } >"$images/seed-$ext"
      i=$((i + 1))
    done
    # A 3 x 2 Radiance picture of flat pixels under ".hdr" (name 9).
    { printf '\011#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n'
      printf '\200\100\040\201%.0s' 1 2 3 4 5 6; } >"$images/seed-hdr"
    tool_seeds "$work"
    rm -rf "$work"
    exit 0
    ;;
  coverage)
    shift
    cov=build/fuzz-coverage
    cmake -S . -B "$cov" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
      -DRARUZ_BUILD_BENCH=OFF -DRARUZ_BUILD_EXAMPLES=OFF >/dev/null
    list=("$@")
    [[ ${#list[@]} -gt 0 ]] || mapfile -t list < <(targets)
    cmake --build "$cov" -j "${FUZZ_JOBS:-8}" --target "${list[@]/%/_replay}" >/dev/null
    for t in "${list[@]}"; do
      work=$(mktemp -d "$root/$cov/run-XXXXXX")
      TMPDIR="$work" LLVM_PROFILE_FILE="$work/%p.profraw" \
        "$cov/tests/fuzz/${t}_replay" "$fuzz_dir/corpus/$t" >/dev/null
      llvm-profdata merge -sparse "$work"/*.profraw -o "$work/all.profdata"
      # shellcheck disable=SC2046
      line=$(llvm-cov report "$cov/tests/fuzz/${t}_replay" -instr-profile="$work/all.profdata" \
        $(readers "$t") | grep '^TOTAL')
      echo "$t: $(echo "$line" | awk '{print "regions " $4 ", functions " $7 ", lines " $10}')"
      rm -rf "$work"
    done
    exit 0
    ;;
  all)
    minutes=${2:?MINUTES missing}
    configure
    cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target $(targets) >/dev/null
    targets | FUZZ_BUILT=1 xargs -P "${3:-6}" -I{} bash "$0" {} "$minutes" || status=$?
    exit "${status:-0}"
    ;;
  "" | -h | --help)
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac

target=$1
minutes=${2:?MINUTES missing}
[[ -f "$fuzz_dir/$target.cpp" ]] || { echo "no target $target; scripts/fuzz.sh list" >&2; exit 2; }

if [[ "${FUZZ_BUILT:-0}" != 1 ]]; then
  configure
  cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target "$target" >/dev/null
fi

campaign="$build/campaigns/$target"
mkdir -p "$campaign/corpus" "$campaign/crashes"
cp -n "$fuzz_dir/corpus/$target"/* "$campaign/corpus/" 2>/dev/null || true

# The targets that read files write one per input: a memory file system keeps that fast.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  tmp=$(mktemp -d /dev/shm/raruz-fuzz-XXXXXX)
else
  tmp=$(mktemp -d "$root/$campaign/tmp-XXXXXX")
fi
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1$(asan_extra "$target")
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
"$build/tests/fuzz/$target" "$campaign/corpus" -dict="$fuzz_dir/raruz.dict" \
  -max_total_time=$((minutes * 60)) -max_len="$(max_len "$target")" -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$campaign/crashes/" \
  >"$campaign/log" 2>&1 || status=$?

echo "$target: $(grep -E '^#[0-9]+' "$campaign/log" | tail -1)"
grep -E '^stat::' "$campaign/log" | sed "s/^/$target: /" || true
if [[ $status -ne 0 ]]; then
  echo "$target: finding, see $campaign/log and $campaign/crashes/" >&2
  exit "$status"
fi
if [[ "${FUZZ_MERGE:-0}" == 1 ]]; then
  "$build/tests/fuzz/$target" -merge=1 -max_len="$(max_len "$target")" \
    "$fuzz_dir/corpus/$target" "$campaign/corpus" >>"$campaign/log" 2>&1
  echo "$target: corpus now $(ls "$fuzz_dir/corpus/$target" | wc -l) inputs"
fi
