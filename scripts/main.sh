#!/usr/bin/env bash
# Installs what is needed, builds the suite into build/release/stage and runs the main job:
# the install folders the programs find, the compiler libraries Tavc sees, and the decoded
# device record of one part from the staged device database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_TESTS=OFF
cmake --build build/release -j "$(nproc)"
stage=build/release/stage
echo "Staged install tree: $stage"
"$stage/jxdirs"
echo
echo "Compiler libraries (tavc +V):"
"$stage/tavc/tavc" +V
echo
"$stage/utils/devdb" show PIC18F452
