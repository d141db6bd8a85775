#!/usr/bin/env bash
# Installs what is needed, builds the suite into build/release/stage and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_TESTS=OFF
cmake --build build/release -j "$(nproc)"
stage=build/release/stage
echo "Staged install tree: $stage"
"$stage/jxdirs"
