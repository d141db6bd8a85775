#!/usr/bin/env bash
# Installs what is needed, builds the suite and its fuzz targets in one clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test with CTest, then runs each
# fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's wall time is printed at the end.
phase_prefix=test
source scripts/phases.sh
bash scripts/deps.sh
phase_done packages

# JX_JOBS caps the parallel jobs (builds, tests and fuzz targets) on a shared machine.
jobs=${JX_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so clones in other folders share cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# deps.sh installed every outside tool, so a test that finds one missing fails instead of
# skipping its cross-check.
export CI=true

build=build/test
# Line tables are all the sanitizers' reports and the debuggers' backtraces need; full debug
# information would double the objects and the link time.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DJX_SANITIZE=ON -DJX_TESTS=ON -DJX_FUZZ=ON -DJX_LINKER=lld \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
phase_done configure
cmake --build "$build" -j "$jobs" --target all fuzzers
phase_done build

# Twice as many tests as cores run at once: the debugger, serial-line and programmer tests spend
# most of their time waiting for the simulated unit's timings and time-outs, not computing, and
# would otherwise hold a core idle.
log=$build/ctest.log
# CTest starts the tests it knows to be longest first, so that none of them runs alone at the
# end; a new build folder learns their times from tests/ctest-costs.txt.
costs=$build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  grep -v '^#' tests/ctest-costs.txt > "$costs"
fi
set +e
ctest --test-dir "$build" --output-on-failure -j $((jobs * 2)) --timeout 600 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
phase_done tests
if ! grep -Eq 'tests passed, [0-9]+ tests failed out of [1-9]' "$log"; then
  echo "no test was executed" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  exit "$status"
fi

# The fuzz targets run side by side, one per core, on their seeds. They share one budget of
# wall-clock time (JX_FUZZ_BUDGET seconds, default 240), so more targets or fewer cores shorten
# each run instead of lengthening the job: each gets budget * jobs / targets seconds, at most
# JX_FUZZ_SECONDS (default 20) and at least 5.
export JX_FUZZ_DIR=$build/fuzz
mapfile -t fuzzers < <(find "$JX_FUZZ_DIR" -maxdepth 1 -type f -executable | sort)
if ((${#fuzzers[@]})); then
  budget=${JX_FUZZ_BUDGET:-240}
  longest=${JX_FUZZ_SECONDS:-20}
  seconds=$((budget * jobs / ${#fuzzers[@]}))
  ((seconds > longest)) && seconds=$longest
  ((seconds < 5)) && seconds=5
  echo "fuzz: ${#fuzzers[@]} targets, ${seconds}s each, $jobs at a time"
  printf '%s\n' "${fuzzers[@]}" | JX_FUZZ_SECONDS=$seconds xargs -r -P "$jobs" -n 1 bash scripts/fuzz-one.sh
fi
phase_done fuzzing
tail -n 3 "$log"
