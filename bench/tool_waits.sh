#!/usr/bin/env bash
# What a user of tpltool and a host of the library wait for, each beside a reference run
# in the same session: whole processes, paired A B A B, each figure the median of RUNS
# pairs (wall seconds and peak resident memory from /usr/bin/time), the ratio the median
# of the pairs' ratios. The library rows come from the benchmark programs.
#
#   bench/tool_waits.sh BUILD_DIR [ROW...]
#
# BUILD_DIR holds a release build with the tool and the benchmarks. Rows: info-many,
# info-jobs, info-large, build, dump, diff, resize, save, load, comic-set (default all).
# RUNS (default 5) sets the pairs, PIN a processor list for taskset (default none), WORK
# a folder for the fixtures (default a new temporary folder, removed at the end; a given
# one is kept and its fixtures reused). Needs gm, vips, python3 and GNU time.
set -euo pipefail

build=$(cd "${1:?usage: bench/tool_waits.sh BUILD_DIR [ROW...]}" && pwd)
shift
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(info-many info-jobs info-large build dump diff resize save load comic-set)
here=$(cd "$(dirname "$0")" && pwd)
samples="$here/../examples/samples"
tool="$build/tools/tpltool"
runs=${RUNS:-5}
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

pin=()
[ -z "${PIN:-}" ] || pin=(taskset -c "$PIN")

# One run: "seconds peak-KiB" of a command, its output thrown away.
measure() {
  /usr/bin/time -o "$work/.time" -f '%e %M' "${pin[@]}" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/.time"
}

# pair NAME GOAL -- A... -- B...: A and B in turn, RUNS times after one warm-up each.
pair() {
  local name=$1 goal=$2
  shift 3
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  measure "${a[@]}" >/dev/null
  measure "${b[@]}" >/dev/null
  local results=()
  for ((k = 0; k < runs; ++k)); do
    results+=("$(measure "${a[@]}") $(measure "${b[@]}")")
  done
  printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
name, goal = sys.argv[1], sys.argv[2]
rows = [list(map(float, line.split())) for line in sys.stdin if line.strip()]
ta = [r[0] for r in rows]; ma = [r[1] for r in rows]; tb = [r[2] for r in rows]
ratios = [r[0] / r[2] if r[2] > 0 else float("inf") for r in rows]
med = statistics.median
print(f"{name:12} ours {med(ta):7.3f} s (min {min(ta):.3f}, max {max(ta):.3f}), peak {med(ma)/1024:7.1f} MiB | "
      f"reference {med(tb):7.3f} s, peak {med([r[3] for r in rows])/1024:6.1f} MiB | "
      f"ratio {med(ratios):5.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}) | goal {goal}")
' "$name" "$goal"
}

# The fixtures, made once per folder.
many() {
  if [ ! -d "$work/many" ]; then
    mkdir -p "$work/many" "$work/many-png"
    # PNGs of the package's size, so both sides read as many bytes.
    local bytes
    bytes=$(stat -c %s "$samples/wave.pak")
    gm convert -size 64x64 plasma:fractal -depth 8 "$work/seed.png"
    for ((k = 0; k < 10000; ++k)); do
      cp "$samples/wave.pak" "$work/many/t$k.pak"
    done
    for ((k = 0; k < 10000; ++k)); do cp "$work/seed.png" "$work/many-png/p$k.png"; done
    echo "fixture: 10,000 packages of $bytes bytes, 10,000 PNGs of $(stat -c %s "$work/seed.png") bytes"
  fi
}
large() {
  if [ ! -f "$work/large.pak" ]; then
    python3 "$here/large_template.py" "$work/large"
    "$tool" build "$work/large" -o "$work/large.pak" 2>/dev/null
    cp "$work/large.pak" "$work/large-copy.pak"
    vips copy "$work/large/stamp.png" "$work/stamp.v"
    echo "fixture: a package of $(stat -c %s "$work/large.pak") bytes"
  fi
}

# A benchmark's real time in ms, as "ours reference" from one run of the program.
bench_pair() {
  local program=$1 ours=$2 reference=$3 name=$4 goal=$5
  # The benchmark's scratch folder goes beside it: into the work folder.
  (cd "$work" && "${pin[@]}" "$build/bench/$program" --benchmark_filter="^($ours|$reference)\$" \
    --benchmark_repetitions="$((runs > 1 ? runs : 2))" --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null) | python3 -c '
import json, sys
ours, reference, name, goal = sys.argv[1:5]
data = json.load(sys.stdin)["benchmarks"]
def median(n):
    for b in data:
        if b["run_name"] == n and b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit(f"no result for {n}")
a, b = median(ours), median(reference)
print(f"{name:12} ours {a:9.3f} ms | reference {b:9.3f} ms | ratio {a / b:5.2f} | goal {goal}")
' "$ours" "$reference" "$name" "$goal"
}

for row in "${rows[@]}"; do
  case "$row" in
    info-many)
      many
      pair info-many "<= 1.5" -- sh -c "exec \"$tool\" info --json \"$work\"/many/*.pak" \
        -- sh -c "exec gm identify \"$work\"/many-png/*.png"
      ;;
    info-jobs)
      many
      pair info-jobs "<= 0.35" -- sh -c "exec \"$tool\" info -j 8 --json \"$work\"/many/*.pak" \
        -- sh -c "exec \"$tool\" info --json \"$work\"/many/*.pak"
      ;;
    info-large)
      large
      pair info-large "<= 0.1, peak <= 20 MiB" -- "$tool" info "$work/large.pak" \
        -- cp "$work/large.pak" "$work/cp-out.pak"
      ;;
    build)
      large
      pair build "<= 1.3, peak <= 2.5x the package" -- "$tool" build "$work/large" -o "$work/built.pak" \
        -- sh -c "vips avg \"$work/large/stamp.png\" && vips avg \"$work/large/original.png\""
      ;;
    dump)
      large
      pair dump "<= 0.5 on 4 cores" -- "$tool" dump "$work/large.pak" -o "$work/dumped" \
        -- vips copy "$work/stamp.v" "$work/stamp-1.png[compression=1]"
      ;;
    diff)
      large
      pair diff "<= 2" -- "$tool" diff "$work/large.pak" "$work/large-copy.pak" \
        -- cmp "$work/large.pak" "$work/large-copy.pak"
      ;;
    resize)
      large
      [ -f "$work/resized.png" ] || "$tool" resize "$work/large/original.png" --size 6000x4000 -o "$work/resized.png"
      pair resize "<= 1.0" -- "$tool" resize "$work/large/original.png" --size 6000x4000 -o "$work/resized-again.png" \
        -- vips copy "$work/resized.png" "$work/vips-copy.png"
      ;;
    save) bench_pair bench_comic_files BM_SaveToFile/1 BM_PlainWriteFsyncRename/1 save "<= 1.2" ;;
    load)
      bench_pair bench_comic_files BM_AddFromFile/1 BM_PlainReadReused/1 load "<= 1.3"
      bench_pair bench_comic_files BM_AddFromFile/1 BM_PlainRead/1 load-fresh "(read into fresh memory)"
      bench_pair bench_comic_files BM_AddFromFile/1 BM_PlainReadReusedAligned/1 load-aligned "(reused buffer on a 64-byte line)"
      ;;
    comic-set) bench_pair bench_comic_set BM_GetComic BM_GetTemplateEach comic-set "<= 1.2" ;;
    *) echo "unknown row: $row" >&2; exit 2 ;;
  esac
done
