#!/usr/bin/env bash
# Fails when a top-level folder reaches into a folder it may not use: an #include of a header
# from it, a CMake file that builds one of its sources, or a link with one of its libraries.
# The table below says, for every top-level folder that holds code, which other folders it may
# use; a folder with code and no row fails too, so a new folder gets its row when it lands.
#
#   check-layers.sh [ROOT]       checks ROOT (default: the checkout this script is in)
#   check-layers.sh --self-test  checks that the check finds each kind of upward reference, also
#                                between the floors inside a folder
set -euo pipefail

# folder: the folders below it that it may use. The shared units sit below everything; the
# device database above them; the compiler uses both, and Tavc drives the compiler. The
# libraries and desktop programs use the shared units and the device data; a host may include
# the libraries it loads (the IDE the debugger and watch libraries, Vilmo the debugger
# library). tools/, tests/ and bench/ hold test infrastructure over the deliverables they
# exercise.
layers=(
  "common:"
  "devicedb:common"
  "compiler:common devicedb"
  "tavc:common devicedb compiler"
  "watch:common devicedb"
  "debuglib:common devicedb"
  "devsmith:common devicedb"
  "ide:common devicedb debuglib watch"
  "vilmo:common devicedb debuglib"
  "tools:common devicedb debuglib"
  "tests:common devicedb compiler ide"
  "bench:common devicedb compiler ide"
)
# The floors inside a folder, as rows of their own ("folder/inner: the inner folders of the same
# folder it may use"); what lies outside the folder its own row decides. A folder with rows
# inside has a row for every inner folder that holds code. The IDE's logic without a toolkit
# (shell) is the ground floor; the docking, the editor and the help pages stand on it, printing
# and searching on the editor, the tools on the shell and the editor (the wizard refuses a pin
# label the editor colours as a keyword), the debugger's windows on the docking and the editor,
# and the program (app) on all of them; data is a build step over the debugger's register
# descriptions.
inner_layers=(
  "ide/shell:"
  "ide/help:"
  "ide/docking:ide/shell"
  "ide/editor:ide/shell"
  "ide/print:ide/shell ide/editor"
  "ide/search:ide/shell ide/editor"
  "ide/tools:ide/shell ide/editor"
  "ide/debugger:ide/shell ide/docking ide/editor"
  "ide/data:ide/shell ide/debugger"
  "ide/app:ide/shell ide/help ide/docking ide/editor ide/print ide/search ide/tools ide/debugger"
)
# Folders without code of the suite's own.
plain='^(build|cmake|scripts|fuzz-seeds|\..*)$'

row_of() {
  local entry
  for entry in "${layers[@]}" "${inner_layers[@]}"; do
    if [ "${entry%%:*}" = "$1" ]; then
      echo "${entry#*:}"
      return 0
    fi
  done
  return 1
}

# True when FOLDER may use TARGET.
allowed() {
  local folder=$1 target=$2 row f
  [ "$folder" = "$target" ] && return 0
  row=$(row_of "$folder") || return 1
  for f in $row; do
    [ "$f" = "$target" ] && return 0
  done
  return 1
}

# The units of a layer are folders; UNIT/ below ROOT holds what a unit is made of. PREFIX is
# what every unit of the layer starts with ("" for the top-level folders, "ide/" for the IDE's
# inner ones) and NAMES the units' last components joined by '|'.

# Which unit defines each library target: "name unit" lines, for the units given.
library_owners() {
  local root=$1 prefix=$2 unit
  shift 2
  (cd "$root" && for unit in "$@"; do
      [ -d "$prefix$unit" ] || continue
      find "$prefix$unit" \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print0 \
        | xargs -0 -r grep -hoE '^[[:space:]]*(jx_add_library|jx_add_shared|add_library)\([[:space:]]*[A-Za-z0-9_.-]+' \
        | sed -E "s/.*\\([[:space:]]*//; s|\$| $prefix$unit|"
    done)
}

# The references of UNIT to a unit of the layer that ALLOW (" unit unit ... ") does not name:
# includes of its headers, sources built by UNIT's CMake files, libraries they link.
unit_references() {
  local root=$1 unit=$2 allow=$3 names=$4 prefix=$5 owners=$6
  (cd "$root" && grep -rnIE \
      "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](\.\./)*$prefix($names)/" "$unit" \
    | awk -v allow="$allow" -v prefix="$prefix" '{
        line = $0
        sub(/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\.\/)*/, "", line)
        line = substr(line, length(prefix) + 1)
        sub(/\/.*/, "", line)
        if (index(allow, " " prefix line " ") == 0) print
      }' || true)
  # A call may span lines.
  (cd "$root" && export JX_OWNERS=$owners && find "$unit" \( -name CMakeLists.txt -o -name '*.cmake' \) -type f \
      -print0 | xargs -0 -r awk -v allow="$allow" -v names="$names" -v prefix="$prefix" '
      BEGIN {
        n = split(ENVIRON["JX_OWNERS"], rows, "\n")
        for (i = 1; i <= n; i++) { split(rows[i], f, " "); owner[f[1]] = f[2] }
        source = "(\\$\\{(CMAKE|PROJECT)_SOURCE_DIR\\}/|(\\.\\./)+)" prefix "(" names ")/[^[:space:])\"]*\\.(c|cc|cpp|h)"
      }
      FNR == 1 { linking = 0 }
      {
        text = $0
        while (match(text, source)) {
          ref = substr(text, RSTART, RLENGTH)
          text = substr(text, RSTART + RLENGTH)
          sub(/^(\$\{[A-Z_]+\}\/|(\.\.\/)+)/, "", ref)
          ref = substr(ref, length(prefix) + 1)
          sub(/\/.*/, "", ref)
          if (index(allow, " " prefix ref " ") == 0) print FILENAME ":" FNR ":" $0
        }
        text = $0
        if (text ~ /target_link_libraries\(/) { linking = 1; sub(/.*target_link_libraries\(/, "", text) }
        if (linking) {
          done = sub(/\).*/, "", text)
          m = split(text, words, /[[:space:]]+/)
          for (i = 1; i <= m; i++) {
            g = owner[words[i]]
            if (g != "" && index(allow, " " g " ") == 0)
              print FILENAME ":" FNR ": links " words[i] " of " g "/"
          }
          if (done) linking = 0
        }
      }' || true)
}

# UNIT with code but no row in the table.
without_row() {
  local root=$1 unit=$2
  if [ -n "$(cd "$root" && find "$unit" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \
             -o -name CMakeLists.txt \) -print -quit)" ]; then
    echo "$unit/: no row in the layering table of scripts/check-layers.sh"
  fi
}

check() {
  local root=$1 folders=() folder found=""
  if [ ! -d "$root/common" ]; then
    echo "check-layers: no common/ folder in $root" >&2
    return 2
  fi
  local entry
  while IFS= read -r folder; do
    [[ $folder =~ $plain ]] && continue
    folders+=("$folder")
  done < <(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
  # Every folder that has a row or exists, so a reference to a folder not yet there is found.
  local names
  names=$( (printf '%s\n' "${folders[@]}"; for entry in "${layers[@]}"; do echo "${entry%%:*}"; done) \
             | sort -u | paste -sd '|')

  local owners
  owners=$(library_owners "$root" "" "${folders[@]}")

  local row hits
  for folder in "${folders[@]}"; do
    if ! row=$(row_of "$folder"); then
      hits=$(without_row "$root" "$folder")
      [ -n "$hits" ] && found+="$hits"$'\n'
      continue
    fi
    hits=$(unit_references "$root" "$folder" " $folder $row " "$names" "" "$owners")
    [ -n "$hits" ] && found+="$hits"$'\n'
  done

  hits=$(check_inner "$root")
  [ -n "$hits" ] && found+="$hits"$'\n'

  if [ -n "$found" ]; then
    echo "check-layers: a folder uses a folder its row does not allow:" >&2
    printf '%s' "$found" >&2
    return 1
  fi
  echo "check-layers: ${#folders[@]} folders and ${#inner_layers[@]} inner folders use only the folders their rows allow"
}

# The outer folders that have rows for their inner folders.
outer_folders() {
  local entry
  for entry in "${inner_layers[@]}"; do echo "${entry%%/*}"; done | sort -u
}

# Checks the floors inside each folder that has them: an inner folder reaches only the inner
# folders of its row (#include, sources built by its CMake files, libraries it links). Prints
# what it finds.
check_inner() {
  local root=$1 outer inner row names owners entry
  for outer in $(outer_folders); do
    [ -d "$root/$outer" ] || continue
    # Every inner folder that has a row or exists.
    names=$( ( (cd "$root/$outer" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n');
               for entry in "${inner_layers[@]}"; do
                 [ "${entry%%/*}" = "$outer" ] && { entry=${entry%%:*}; echo "${entry#*/}"; }
               done) | sort -u | paste -sd '|')
    owners=$(library_owners "$root" "$outer/" $(echo "$names" | tr '|' ' '))
    for inner in $(echo "$names" | tr '|' ' '); do
      [ -d "$root/$outer/$inner" ] || continue
      if ! row=$(row_of "$outer/$inner"); then
        without_row "$root" "$outer/$inner"
        continue
      fi
      unit_references "$root" "$outer/$inner" " $outer/$inner $row " "$names" "$outer/" "$owners"
    done
  done
}

self_test() {
  local tmp status=0
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # A clean tree: every folder uses itself and the folders below it.
  local clean=$tmp/clean
  mkdir -p "$clean/common/a" "$clean/compiler/b" "$clean/debuglib/c" "$clean/ide/shell" "$clean/ide/tools/t" \
    "$clean/ide/app" "$clean/cmake"
  printf '#include "common/a/x.h"\n#include <vector>\n// see compiler/b/y.h\n' > "$clean/common/a/x.cpp"
  printf 'jx_add_library(jx_a x.cpp)\n' > "$clean/common/a/CMakeLists.txt"
  printf '#include "common/a/x.h"\n#include "compiler/b/y.h"\n' > "$clean/compiler/b/y.cpp"
  printf 'jx_add_library(jx_b y.cpp)\ntarget_link_libraries(jx_b PUBLIC\n  jx_a)\n' \
    > "$clean/compiler/b/CMakeLists.txt"
  printf '#include "common/a/x.h"\n' > "$clean/debuglib/c/z.cpp"
  printf 'jx_add_library(jx_c z.cpp)\ntarget_link_libraries(jx_c PUBLIC jx_a)\n' \
    > "$clean/debuglib/c/CMakeLists.txt"
  printf '#include "debuglib/c/z.h"\n' > "$clean/ide/shell/w.cpp"
  printf 'jx_add_library(jx_d w.cpp)\ntarget_link_libraries(jx_d PUBLIC jx_c)\n' \
    > "$clean/ide/shell/CMakeLists.txt"
  # Inside the IDE, the tools stand on the shell and the program on both.
  printf '#include "ide/shell/w.h"\n' > "$clean/ide/tools/t/t.cpp"
  printf 'jx_add_library(jx_t t.cpp)\ntarget_link_libraries(jx_t PUBLIC jx_d)\n' > "$clean/ide/tools/t/CMakeLists.txt"
  printf '#include "ide/shell/w.h"\n#include "ide/tools/t/t.h"\n' > "$clean/ide/app/m.cpp"
  printf 'jx_add_library(jx_m m.cpp ${CMAKE_SOURCE_DIR}/ide/tools/t/t.cpp)\ntarget_link_libraries(jx_m PUBLIC jx_t\n  jx_d)\n' \
    > "$clean/ide/app/CMakeLists.txt"
  printf '# tavc is found when it exists\nif(EXISTS ${CMAKE_SOURCE_DIR}/tavc/CMakeLists.txt)\nendif()\n' \
    >> "$clean/compiler/b/CMakeLists.txt"
  printf 'function(f)\nendfunction()\n' > "$clean/cmake/JxHelpers.cmake"
  if ! check "$clean" > /dev/null; then
    echo "self-test: a clean tree was refused" >&2
    check "$clean" || true
    status=1
  fi
  # Each upward reference on its own must be found: FILE|LINE planted into a copy of the clean
  # tree (LINE is appended to FILE).
  local cases=(
    'common/a/x.cpp|#include "compiler/codegen/isa/table.h"'
    'common/a/x.h|#include <ide/tools/t.h>'
    'common/a/x.cpp|  #  include "../../debuglib/api/d.h"'
    'common/a/x.cpp|#include "devicedb/jx_devdb.h"'
    'common/a/x.cpp|#include "watch/tavwatch.h"'
    'devicedb/e/r.cpp|#include "devsmith/ds_grid.h"'
    'compiler/b/y.cpp|#include "tavc/t.h"'
    'debuglib/c/z.cpp|#include "ide/debugger/disasm/jxw_dbg_word14.h"'
    'watch/w/t.cpp|#include "compiler/frontend/source/jx_picfloat.h"'
    'ide/d/w.cpp|#include "compiler/frontend/source/jx_error_table.h"'
    'vilmo/v/v.cpp|#include "ide/shell/m.h"'
    'common/a/CMakeLists.txt|jx_add_tool(t t.cpp ${CMAKE_SOURCE_DIR}/ide/tools/d.cpp)'
    'debuglib/c/CMakeLists.txt|jx_add_library(jx_e ../../ide/debugger/w.cpp)'
    'debuglib/c/CMakeLists.txt|target_link_libraries(jx_c PRIVATE jx_x\n  jx_d)'
    'newfolder/n.cpp|#include "common/a/x.h"'
    'ide/shell/w.cpp|#include "ide/tools/t/t.h"'
    'ide/shell/w.h|#include <ide/app/m.h>'
    'ide/tools/t/t.cpp|#include "ide/app/m.h"'
    'ide/shell/CMakeLists.txt|target_link_libraries(jx_d PRIVATE jx_c\n  jx_t)'
    'ide/shell/CMakeLists.txt|jx_add_library(jx_e ${CMAKE_SOURCE_DIR}/ide/tools/t/t.cpp)'
    'ide/newinner/n.cpp|#include "ide/shell/w.h"'
  )
  local n=0 entry file line
  for entry in "${cases[@]}"; do
    n=$((n + 1))
    file=${entry%%|*}
    line=${entry#*|}
    cp -r "$clean" "$tmp/case$n"
    mkdir -p "$(dirname "$tmp/case$n/$file")"
    printf "%b\n" "$line" >> "$tmp/case$n/$file"
    if check "$tmp/case$n" > /dev/null 2>&1; then
      echo "self-test: not found: $file: $line" >&2
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "check-layers self-test: clean tree passes, $n upward references found"
  return "$status"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi
