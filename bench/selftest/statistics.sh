#!/usr/bin/env bash
# Usage: bench/selftest/statistics.sh BUILD_DIR [RUNS] [--keep] [--dir FOLDER] [--no-cold]
#
# The self-test without BLOB work (`kestrune --selftest DB SYSDBA masterkey
# --no-blobs`: header statistics, page census, full statistics, embedded)
# against Firebird's own tools doing the same reads: `cat DB`, then `fbsvcmgr`
# with the header statistics, then `fbsvcmgr` with the data pages, index pages
# and record versions. On two generated databases (database.sql at scale 1 and
# 4: about 0.5 GiB and 2 GiB, 8 KiB pages), RUNS runs of each side (default 7),
# alternating; prints every time, the medians and their ratio.
#
# Hot: the file in the page cache (read once before timing); target ratio at
# most 1.1. Cold, on the 2 GiB database only: the page cache dropped (`sync`,
# then 3 into /proc/sys/vm/drop_caches, which needs root) before every run;
# target at most 1.05. Without that right, or with --no-cold, the cold part is
# left out and says so.
#
# The databases are made with the embedded engine in a new folder under
# /var/tmp, removed at the end, also when interrupted, unless --keep.
# --dir FOLDER uses (and fills when empty) a folder kept from an earlier run.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

usage() { die "usage: $0 BUILD_DIR [RUNS] [--keep] [--dir FOLDER] [--no-cold]"; }

build='' runs=7 keep=0 work='' cold=1
while (($#)); do
  case $1 in
    --keep) keep=1 ;;
    --no-cold) cold=0 ;;
    --dir) (($# >= 2)) || usage; work=$(realpath -m "$2"); keep=1; shift ;;
    -*) usage ;;
    *)
      if [[ -z $build ]]; then build=$(realpath -m "$1")
      elif [[ $1 =~ ^[1-9][0-9]*$ ]]; then runs=$1
      else usage
      fi ;;
  esac
  shift
done
[[ -n $build ]] || usage

fb_seconds=900
user=SYSDBA password=masterkey

cmake --build "$build" --target kestrune -j3 >/dev/null
program=$build/kestrune

if [[ -z $work ]]; then work=$(mktemp -d /var/tmp/kestrune-bench-statistics.XXXXXX); fi
mkdir -p "$work"
cleanup() {
  rm -f "$work"/*.json "$work"/*.txt
  if ((keep)); then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

if ((cold)) && ! { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
  echo "cold runs left out: cannot write /proc/sys/vm/drop_caches (needs root)"
  cold=0
fi
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }

selftest() {
  fb_run "$fb_seconds" "$program" --selftest "$db" "$user" "$password" --no-blobs 2>/dev/null
}

fbsvcmgr_stats() {
  fb_run "$fb_seconds" fbsvcmgr service_mgr user "$user" password "$password" \
    action_db_stats dbname "$db" "$@"
}

their_tools() {
  cat "$db" >/dev/null
  fbsvcmgr_stats sts_hdr_pages
  fbsvcmgr_stats sts_data_pages sts_idx_pages sts_record_versions
}

# Both sides saw the same file: the census covers it and the statistics name
# the same tables.
check_same_work() {
  local pages page_size size tables
  pages=$(jq '.census.totalPages' "$work/report.json")
  page_size=$(jq '.pageSize' "$work/report.json")
  size=$(stat -c %s "$db")
  ((pages * page_size == size)) || die "the census counted $pages pages of $page_size bytes in $size bytes"
  tables=$(grep -cE '^[A-Z][A-Z0-9_$]* \([0-9]+\) *$' "$work/tools.txt" || true)
  (($(jq '.tables | length' "$work/report.json") == tables)) ||
    die "the program listed $(jq '.tables | length' "$work/report.json") tables, fbsvcmgr $tables"
}

# RUNS alternating runs of each side; "cold" drops the page cache before each.
# Prints the times, the medians and the ratio against TARGET.
compare() {
  local mode=$1 target=$2 i program_times=() tools_times=() program_median tools_median
  for ((i = 0; i < runs; i++)); do
    [[ $mode == cold ]] && drop_caches
    program_times+=("$(seconds_of "$work/report.json" selftest)")
    [[ $mode == cold ]] && drop_caches
    tools_times+=("$(seconds_of "$work/tools.txt" their_tools)")
  done
  check_same_work
  program_median=$(median_of "${program_times[@]}")
  tools_median=$(median_of "${tools_times[@]}")
  echo "  $mode, $runs runs each, alternating"
  echo "  program (s):     ${program_times[*]}  median $program_median"
  echo "  tools   (s):     ${tools_times[*]}  median $tools_median"
  echo "  program / tools: $(decimal "$program_median / $tools_median")  (target <= $target)"
}

for scale in 1 4; do
  db=$work/bench$scale.fdb
  [[ -f $db ]] || make_bench_database "$db" "$scale"
  echo "database:          $db, $(($(stat -c %s "$db") / 1048576)) MiB"
  echo "  program: kestrune --selftest DB $user $password --no-blobs (embedded)"
  echo "  tools:   cat DB; fbsvcmgr ... sts_hdr_pages; fbsvcmgr ... sts_data_pages sts_idx_pages sts_record_versions"
  # Hot cache: the file and every program once before timing.
  selftest >/dev/null
  their_tools >/dev/null
  compare hot 1.1
  if ((scale == 4 && cold)); then compare cold 1.05; fi
done
