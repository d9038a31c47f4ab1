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
    *) echo 8192 ;;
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
    zoom_fuzz) echo image/resample/zoom.cpp image/resample/scanline.cpp image/resample/pic.cpp \
      image/resample/kv_image_resize.cpp ;;
  esac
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
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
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
