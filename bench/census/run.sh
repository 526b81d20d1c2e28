#!/usr/bin/env bash
# Usage: bench/census/run.sh BUILD_DIR [MIB] [RUNS]
#
# Census throughput against `cat FILE > /dev/null` on the same file, both
# with the file in the page cache: a generated file of MIB MiB (default 1024)
# of 8 KiB pages, RUNS runs of each (default 7), alternating, and the ratio of
# the median times (cat / census: 1.0 means as fast as cat). The file is
# removed at the end, also when interrupted.
set -euo pipefail

(($# >= 1)) || { echo "usage: $0 BUILD_DIR [MIB] [RUNS]" >&2; exit 2; }
build=$1
mib=${2:-1024}
runs=${3:-7}

cmake --build "$build" --target bench_census -j4 >/dev/null
driver=$build/bench/census/bench_census

work=$(mktemp -d "${TMPDIR:-/tmp}/census-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/pages.fdb
"$driver" make "$file" "$mib"

# Wall time of one command in seconds, process start included for both.
seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat "$file" >/dev/null  # bring the file into the page cache
"$driver" count "$file" >/dev/null

cat_times=() census_times=()
for ((i = 0; i < runs; i++)); do
  cat_times+=("$(seconds_of cat "$file")")
  census_times+=("$(seconds_of "$driver" count "$file")")
done

cat_median=$(printf '%s\n' "${cat_times[@]}" | median)
census_median=$(printf '%s\n' "${census_times[@]}" | median)
echo "file:            $mib MiB, $runs runs each, hot cache"
echo "cat    (s):      ${cat_times[*]}  median $cat_median"
echo "census (s):      ${census_times[*]}  median $census_median"
echo "cat    MiB/s:    $(echo "scale=0; $mib / $cat_median" | bc)"
echo "census MiB/s:    $(echo "scale=0; $mib / $census_median" | bc)"
echo "census / cat:    $(echo "scale=3; $cat_median / $census_median" | bc)  (target >= 0.9)"
