#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on its corpus and seeds; prints its log on failure.
set -uo pipefail
fuzzer=$1
seconds=${JX_FUZZ_SECONDS:-20}
work=${JX_FUZZ_DIR:-$(dirname "$fuzzer")}
name=$(basename "$fuzzer")
corpus=$work/corpus/$name
mkdir -p "$corpus"
seeds=()
[ -d "fuzz-seeds/$name" ] && seeds=("fuzz-seeds/$name")
if "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work/$name-" "$corpus" "${seeds[@]}" > "$work/$name.log" 2>&1; then
  echo "fuzz target $name: no failure in ${seconds}s"
else
  tail -n 60 "$work/$name.log"
  echo "fuzz target $name failed" >&2
  exit 1
fi
