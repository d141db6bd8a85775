#!/usr/bin/env bash
# Compiles every corpus program under tests/programs with the staged Tavc for the corpus targets
# (PIC18F452, PIC16F877A, PIC16F887 with 2-byte pointers, PIC12F508, PIC16F505 with 8-bit
# pointers) at optimizer levels 0 and 9, and keeps each HEX file (or the compiler's messages when
# it refuses the program) in OUT. Two snapshots taken before and after a change to the code
# generator are compared with `diff -r`: a refactoring must leave every file byte-identical.
#
#   scripts/hex-snapshot.sh STAGE_DIR OUT_DIR [JOBS]
set -uo pipefail
stage=$(realpath "$1")
out=$(realpath -m "$2")
jobs=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
tavc=$stage/tavc/tavc
[ -x "$tavc" ] || { echo "no Tavc at $tavc" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

common='#define JX_PIC 1
typedef unsigned int8 u8;
typedef signed int8 s8;
typedef unsigned int16 u16;
typedef signed int16 s16;
typedef unsigned int32 u32;
typedef signed int32 s32;
u8 done;'
epilogue='
void main() {
   done = 0;
   test_main();
   done = 0xA5;
   while (1)
      ;
}'

# prologue TARGET PART: the device lines of one target (PART: a PIC18 part of the program's own).
prologue() {
  case $1 in
    18F452) printf '#include <%s.h>\n#fuses HS,NOWDT,NOLVP\n#byte T0CON = 0xFD5\n#byte INTCON = 0xFF2\n#define JX_TIMER0_INTERRUPTS_ON() T0CON = 0xC8; INTCON = 0xA0\n' "${2:-18F452}" ;;
    16F877A) printf '#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n#byte OPTION_REG = 0x81\n#byte INTCON = 0x0B\n#define JX_TIMER0_INTERRUPTS_ON() OPTION_REG = 0x88; INTCON = 0xA0\n' ;;
    16F887) printf '#include <16F887.h>\n#device *=16\n#fuses HS,NOWDT,NOLVP\n#byte OPTION_REG = 0x81\n#byte INTCON = 0x0B\n#define JX_TIMER0_INTERRUPTS_ON() OPTION_REG = 0x88; INTCON = 0xA0\n' ;;
    12F508) printf '#include <12F508.h>\n#fuses INTRC,NOWDT\n' ;;
    16F505) printf '#include <16F505.h>\n#device *=8\n#fuses INTRC_IO,NOWDT\n' ;;
  esac
}
family() {
  case $1 in 18F452) echo +FH ;; 16F877A|16F887) echo +FM ;; *) echo +FB ;; esac
}

# One job line: PROGRAM TARGET PART LEVEL.
compile_one() {
  local program=$1 target=$2 part=$3 level=$4
  [ "$part" = - ] && part=
  local name=${program}_${target}${part:+_$part}_$level
  local dir=$work/$name
  mkdir -p "$dir"
  { prologue "$target" "$part"; printf '%s\n' "$common"; cat "$root/tests/programs/$program.c"; printf '%s\n' "$epilogue"; } \
    > "$dir/$program.c"
  if (cd "$dir" && "$tavc" "$(family "$target")" "+Y=$level" "$program.c" > tavc.txt 2>&1) \
      && [ -f "$dir/$program.hex" ]; then
    cp "$dir/$program.hex" "$out/$name.hex"
  else
    # The messages without the run's own folder and timing.
    cat "$dir/tavc.txt" "$dir/$program.err" 2>/dev/null |
      sed -e "s|$dir/||g" -e 's/Time: [0-9]* Seconds//' > "$out/$name.refused"
  fi
  rm -rf "$dir"
}
export -f compile_one prologue family
export root tavc work out common epilogue

for source in "$root"/tests/programs/*.c; do
  program=$(basename "$source" .c)
  parts=$(sed -n 's,^// part: *,,p' "$source" | head -n 1)
  for level in 0 9; do
    if [ -z "$parts" ]; then
      for target in 18F452 16F877A 16F887 12F508 16F505; do echo "$program $target - $level"; done
    else
      for part in $parts; do
        case $part in
          18*) echo "$program 18F452 $part $level" ;;
          16F877A|16F887|12F508|16F505) echo "$program $part - $level" ;;
        esac
      done
    fi
  done
done | xargs -P "$jobs" -L 1 bash -c 'compile_one "$@"' _
echo "$(ls "$out" | wc -l) files in $out ($(ls "$out" | grep -c '\.refused$') refused)"
