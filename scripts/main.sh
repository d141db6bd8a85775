#!/usr/bin/env bash
# Installs what is needed, builds the suite into build/release/stage and runs the main job:
# the install folders the programs find, the compiler libraries Tavc sees, the installation step
# (tavc +SETUP writes tavc.ini, whose include path finds the device headers), and compiles of
# the LED blinker example (timer interrupt and a small computation) with Tavc: for a PIC18F452,
# with the 14-bit compiler for a PIC16F877A and, with the 12-bit compiler (no interrupts: the
# timer is polled), for a PIC12F509.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's wall time is printed at the end.
phase_prefix=main
source scripts/phases.sh
bash scripts/deps.sh
phase_done packages
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so clones in other folders share cached objects.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# Line tables and function names are what backtraces and profiles of the staged programs need
# (their debug files go to build/release/debug); full debug information makes g++ take half as
# long again for the whole build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_TESTS=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
phase_done configure
cmake --build build/release -j "${JX_JOBS:-$(nproc)}"
phase_done build
stage=build/release/stage
echo "Staged install tree: $stage"
"$stage/jxdirs"
echo
echo "Compiler libraries (tavc +V):"
"$stage/tavc/tavc" +V
echo
echo "Installation step (tavc +SETUP) on the staged tree:"
# Without a display the step reports on the console and waits for no click.
env -u DISPLAY -u WAYLAND_DISPLAY "$stage/tavc/tavc" +SETUP
echo "--- $stage/tavc.ini"
cat "$stage/tavc.ini"
echo
work=build/release/example
rm -rf "$work" && mkdir -p "$work"
status=0
# The blinker for each core: the example's name and Tavc's compiler option.
for example in blink:+FH blink16f877a:+FM blink12f509:+FB; do
  name=${example%%:*}
  option=${example#*:}
  cp "$stage/Examples/$name.c" "$work/"
  echo "Compiling $work/$name.c with tavc $option:"
  one=0
  "$stage/tavc/tavc" "$option" +EA "$work/$name.c" || one=$?
  echo "tavc exit status: $one"
  echo "--- $work/$name.err"
  cat "$work/$name.err"
  echo
  if [ "$one" -ne 0 ] && [ "$status" -eq 0 ]; then status=$one; fi
done
echo "--- the compiler's files are in $work:"
ls -l "$work"
echo
# The USB build without a unit, as the README shows it: the simulated unit on a pseudo-terminal,
# reached through the libftdi1 stand-in of the release build.
tools=build/release/tools
echo "The USB library against a simulated unit ($tools/fakeftdi first on LD_LIBRARY_PATH):"
"$tools/jx_dbg_simunit" --core pic16 --device-id 0x0E21 --max-seconds 60 > "$work/unit.txt" &
unit=$!
for _ in $(seq 50); do [ -s "$work/unit.txt" ] && break; sleep 0.1; done
printf '[ICD-VLINK]\nPORT=ICD-V40\n' > "$work/jxw.ini"
LD_LIBRARY_PATH=$tools/fakeftdi JX_FAKE_FTDI_PTY=$(head -n 1 "$work/unit.txt") \
  "$tools/jx_dbghost" --library "$stage/debuggers/tavicdv/libtavicdv.so" --devices "$stage/utils/devices.dat" \
  --ini "$work/jxw.ini" connect target disconnect | tee "$work/usb.txt" || true
kill "$unit" 2>/dev/null || true
wait "$unit" 2>/dev/null || true
if ! grep -q '^DBG_GET_TARGET_NAME: true PIC16F877A$' "$work/usb.txt" && [ "$status" -eq 0 ]; then status=1; fi
phase_done run
exit "$status"
