#!/usr/bin/env bash
# Installs what is needed, builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then runs each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so clones in other folders share cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJX_SANITIZE=ON -DJX_TESTS=ON
cmake --build build/test -j "$jobs"

log=build/test/ctest.log
set +e
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
if ! grep -Eq 'tests passed, [0-9]+ tests failed out of [1-9]' "$log"; then
  echo "no test was executed" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  exit "$status"
fi

# Fuzz targets: a separate clang build, each target run for a bounded time on its seed corpus.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJX_FUZZ=ON -DJX_TESTS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
cmake --build build/fuzz -j "$jobs" --target fuzzers
# The targets run side by side, one per core.
find build/fuzz/fuzz -maxdepth 1 -type f -executable | sort | xargs -r -P "$jobs" -n 1 bash scripts/fuzz-one.sh
tail -n 3 "$log"
