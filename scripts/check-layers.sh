#!/usr/bin/env bash
# Fails when a file under common/ reaches up into a deliverable: an #include of a header from
# compiler/, ide/, debuglib/, devicedb/, tavc/, watch/ or vilmo/, or a CMake file that builds a
# source from one of those folders. The shared units sit below every deliverable, so they never
# need one.
#
#   check-layers.sh [ROOT]     checks ROOT (default: the checkout this script is in)
#   check-layers.sh --self-test  checks that the check finds each kind of upward reference
set -euo pipefail

upper='compiler|ide|debuglib|devicedb|tavc|watch|vilmo'

check() {
  local root=$1
  if [ ! -d "$root/common" ]; then
    echo "check-layers: no common/ folder in $root" >&2
    return 2
  fi
  local includes sources
  includes=$(cd "$root" && grep -rnIE \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](\.\./)*($upper)/" common || true)
  sources=$(cd "$root" && grep -rnIE --include=CMakeLists.txt --include='*.cmake' \
    "(CMAKE_SOURCE_DIR|PROJECT_SOURCE_DIR)\}/($upper)/|(\.\./)+($upper)/" common || true)
  if [ -n "$includes$sources" ]; then
    echo "check-layers: common/ reaches up into a deliverable's folder:" >&2
    [ -n "$includes" ] && echo "$includes" >&2
    [ -n "$sources" ] && echo "$sources" >&2
    return 1
  fi
  echo "check-layers: common/ includes nothing from $(echo "$upper" | tr '|' ' ')"
}

self_test() {
  local tmp status=0
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # A clean tree: common/ includes its own headers; deliverables include common/.
  mkdir -p "$tmp/clean/common/a" "$tmp/clean/compiler/b"
  printf '#include "common/a/x.h"\n#include <vector>\n// see compiler/b/y.h\n' > "$tmp/clean/common/a/x.cpp"
  printf 'jx_add_library(x x.cpp)\n' > "$tmp/clean/common/a/CMakeLists.txt"
  printf '#include "common/a/x.h"\n' > "$tmp/clean/compiler/b/y.cpp"
  if ! check "$tmp/clean" > /dev/null; then
    echo "self-test: a clean tree was refused" >&2
    status=1
  fi
  # Each upward reference on its own must be found.
  local cases=(
    'x.cpp|#include "compiler/codegen/isa/table.h"'
    'x.h|#include <ide/tools/t.h>'
    'x.cpp|  #  include "../../debuglib/api/d.h"'
    'x.cpp|#include "devicedb/jx_devdb.h"'
    'x.cpp|#include "tavc/t.h"'
    'x.cpp|#include "watch/tavwatch.h"'
    'x.cpp|#include "vilmo/v.h"'
    'CMakeLists.txt|jx_add_tool(t t.cpp ${CMAKE_SOURCE_DIR}/ide/tools/d.cpp)'
  )
  local n=0 entry file line
  for entry in "${cases[@]}"; do
    n=$((n + 1))
    file=${entry%%|*}
    line=${entry#*|}
    mkdir -p "$tmp/case$n/common/a"
    printf '%s\n' "$line" > "$tmp/case$n/common/a/$file"
    if check "$tmp/case$n" > /dev/null 2>&1; then
      echo "self-test: not found: $line" >&2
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
