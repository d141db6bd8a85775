#!/usr/bin/env bash
# Times .ci/run (the README's two commands: the main job, then every test) on a clean clone
# pinned to N cores and prints how the time splits between their phases (main-packages,
# main-configure, main-build, main-run, then test-packages, test-configure, test-build,
# test-tests, test-fuzzing).
#
#   ci-time.sh [--cores N] [--first-core K] [--cache DIR] [--cold] [--folder DIR] [--keep] [REV]
#
# --cores N       run on N cores (default 2): cores K .. K+N-1 through taskset
# --first-core K  the first core (default 0)
# --cache DIR     the compiler cache to use (default: a folder of its own under the clone's
#                 parent that is kept between runs, so a second run measures a warm cache)
# --cold          empty the cache first
# --folder DIR    clone into DIR (emptied first) instead of a new temporary folder: a CI machine
#                 clones into the same path each time, and objects built with precompiled headers
#                 are only found again in the cache from the same path
# --keep          keep the clone (its build/test/ctest.log and the run's log) after the run
# REV             the commit to clone (default HEAD of this checkout; uncommitted changes are
#                 not measured)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cores=2 first=0 cache="" cold=0 keep=0 folder="" rev=HEAD
while (($#)); do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --first-core) first=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    --folder) folder=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) rev=$1; shift ;;
  esac
done
commit=$(git -C "$here" rev-parse --verify "$rev^{commit}")
if [ -n "$folder" ]; then
  rm -rf "$folder"
  mkdir -p "$folder"
  work=$(cd "$folder" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/jx-ci-time.XXXXXX")
fi
cache=${cache:-${TMPDIR:-/tmp}/jx-ci-time-ccache}
if ((cold)); then
  rm -rf "$cache"
fi
mkdir -p "$cache"
cleanup() {
  if ((keep)); then
    echo "clone kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

git clone --quiet --no-local "$here" "$work/jx"
git -C "$work/jx" checkout --quiet "$commit"
cpu_list=$first
for ((c = first + 1; c < first + cores; c++)); do cpu_list+=",$c"; done
echo "commit $commit on cores $cpu_list, cache $cache ($(du -sh "$cache" | cut -f1))"

start=$SECONDS
status=0
# The processor time of the whole run as well: on a machine with other work on its remaining
# cores the wall time of the pinned cores grows, their processor time much less.
timer=()
if [ -x /usr/bin/time ]; then timer=(/usr/bin/time -f '%U %S' -o "$work/cpu.txt"); fi
(cd "$work/jx" && CCACHE_DIR=$cache "${timer[@]}" taskset -c "$cpu_list" bash .ci/run) > "$work/run.log" 2>&1 ||
  status=$?
total=$((SECONDS - start))

grep -E '^phase [a-z-]+: [0-9]+ s$' "$work/run.log" || true
grep -E 'tests passed|fuzz: ' "$work/run.log" || true
printf 'total: %d min %d s, exit status %d\n' $((total / 60)) $((total % 60)) "$status"
if [ -s "$work/cpu.txt" ]; then
  read -r user sys < <(tail -n 1 "$work/cpu.txt")
  awk -v u="$user" -v s="$sys" -v n="$cores" \
    'BEGIN { printf "processor time: %.1f min (user %.1f, system %.1f), %.1f min per core\n", (u+s)/60, u/60, s/60, (u+s)/60/n }'
fi
if ((status)); then
  tail -n 40 "$work/run.log"
fi
exit "$status"
