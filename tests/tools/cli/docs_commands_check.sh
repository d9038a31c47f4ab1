#!/usr/bin/env bash
# Every command of the README and docs/ that runs the built tool or sample generator
# ("    build/example/..." lines) works when pasted at the top of a clone after the main
# job: run here in a scratch folder laid out like one, with the built programs in place.
set -euo pipefail
source_dir=$1 tool=$2 make_samples=$3
scratch=$(mktemp -d "${TMPDIR:-$PWD}/docs-commands.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/example/tools" "$scratch/build/example/examples"
ln -s "$source_dir/examples" "$scratch/examples"
ln -s "$tool" "$scratch/build/example/tools/tpltool"
ln -s "$make_samples" "$scratch/build/example/examples/make_samples"

count=0 failed=0
while IFS= read -r line; do
  command=${line#    }
  count=$((count + 1))
  if ! (cd "$scratch" && bash -c "$command") >"$scratch/out" 2>&1; then
    echo "FAILED: $command" >&2
    cat "$scratch/out" >&2
    failed=$((failed + 1))
  fi
done < <(grep -h -E '^    build/example/' "$source_dir/README.md" "$source_dir"/docs/*.md)
[[ $count -gt 0 ]] || { echo "no command found in the docs" >&2; exit 1; }
echo "$count commands from the docs, $failed failed"
[[ $failed -eq 0 ]]
