#!/usr/bin/env bash
# Usage: bench/selftest/run.sh BUILD_DIR [RUNS] [--keep] [--db FILE]
#
# The whole self-test (census and BLOB measurement) against Firebird's own
# tools doing the same work in one script: `fbstat -h`, `fbstat -a -r`, `cat`
# of the file and one `isql-fb` session running the BLOB column listing and the
# per-column count/sum statements, taken from the program's sources. Both with
# the file in the page cache, RUNS runs of each (default 5), alternating; prints
# the medians and their ratio (target: the program at most 1.2 x the tools).
#
# Then the duplicate scan: `--dup` runs minus the plain runs, divided by the
# number of sampled rows, next to one isql-fb session running the same sampling
# statements as a reference for the server's share.
#
# The database (about 500 MB, 8 KiB pages, database.sql) is made with the
# embedded engine in a new folder under /var/tmp and removed at the end, also
# when interrupted, unless --keep. --db FILE uses an existing database made by
# this script instead (never removed).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

usage() { die "usage: $0 BUILD_DIR [RUNS] [--keep] [--db FILE]"; }

build='' runs=5 keep=0 db=''
while (($#)); do
  case $1 in
    --keep) keep=1 ;;
    --db) (($# >= 2)) || usage; db=$(realpath "$2"); shift ;;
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
# The self-test's duplicate scan: the largest 6 columns of any size, 24 bytes
# sampled from byte 200 (Firebird counts from 1).
dup_top=6 dup_offset=200 dup_length=24

cmake --build "$build" --target kestrune -j4 >/dev/null
program=$build/kestrune

work=$(mktemp -d /var/tmp/kestrune-bench-selftest.XXXXXX)
cleanup() {
  if ((keep)) && [[ -f $work/bench.fdb ]]; then
    echo "kept: $work/bench.fdb"
    rm -f "$work"/*.sql "$work"/*.json "$work"/*.txt
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

if [[ -z $db ]]; then
  db=$work/bench.fdb
  make_bench_database "$db" 1
fi
[[ -f $db ]] || die "$db not found"

# Writes the statements both sides run, from the program's sources.
sql() { python3 "$here/sql_from_source.py" "$@"; }
isql_rows() { fb_run "$fb_seconds" isql-fb -q -b -user SYSDBA "$@" "$db"; }

sql list "$root/src" >"$work/list.sql"
printf 'set heading off;\n%s\n' "$(<"$work/list.sql")" >"$work/list_rows.sql"
isql_rows -i "$work/list_rows.sql" |
  awk 'NF == 2 { print $1 "\t" $2 }' >"$work/columns.txt"
[[ -s $work/columns.txt ]] || die "no BLOB columns listed in $db"
{ cat "$work/list.sql"; sql measure "$root/src" <"$work/columns.txt"; } >"$work/tools.sql"

their_tools() {
  fb_run "$fb_seconds" fbstat -h "$db"
  fb_run "$fb_seconds" fbstat -a -r "$db"
  cat "$db" >/dev/null
  fb_run "$fb_seconds" isql-fb -q -b -user SYSDBA -i "$work/tools.sql" "$db"
}

selftest() { fb_run "$fb_seconds" "$program" --selftest "$db" "$@" 2>/dev/null; }

# Hot cache: every path once before timing.
their_tools >/dev/null
selftest >/dev/null
selftest --dup >/dev/null

program_times=() tools_times=() dup_times=()
for ((i = 0; i < runs; i++)); do
  program_times+=("$(seconds_of "$work/report.json" selftest)")
  tools_times+=("$(seconds_of "$work/tools.txt" their_tools)")
  dup_times+=("$(seconds_of "$work/report_dup.json" selftest --dup)")
done

# The same work on both sides: the program's measured columns against isql's rows.
program_blobs=$(jq -r '.blobs[] | "\(.count) \(.bytes)"' "$work/report.json" | sort)
tools_blobs=$(grep -E '^[0-9]+ +[0-9]+ *$' "$work/tools.txt" | awk '{ print $1, $2 }' | sort)
[[ $program_blobs == "$tools_blobs" ]] ||
  die "the program measured other BLOB figures than isql-fb:"$'\n'"$program_blobs"$'\n'"---"$'\n'"$tools_blobs"

# Rows the scan sampled: every value of the chosen columns (database.sql keeps
# every value longer than the slice's start, so none is skipped).
jq -r --argjson top "$dup_top" '.blobs[:$top][] | "\(.table)\t\(.column)"' \
  "$work/report_dup.json" >"$work/chosen.txt"
sampled_rows=$(jq --argjson top "$dup_top" '[.blobs[:$top][].count] | add // 0' "$work/report_dup.json")
sql sample "$root/src" "$dup_offset" "$dup_length" <"$work/chosen.txt" >"$work/sample.sql"
isql_sample_time=$(seconds_of /dev/null isql_rows -i "$work/sample.sql")

program_median=$(median_of "${program_times[@]}")
tools_median=$(median_of "${tools_times[@]}")
dup_median=$(median_of "${dup_times[@]}")
file_mib=$(($(stat -c %s "$db") / 1048576))
columns=$(wc -l <"$work/columns.txt")

echo "database:        $file_mib MiB, $columns BLOB columns, $runs runs each, hot cache"
echo "program (s):     ${program_times[*]}  median $program_median   (kestrune --selftest DB)"
echo "tools   (s):     ${tools_times[*]}  median $tools_median   (fbstat -h, fbstat -a -r, cat, isql-fb)"
echo "program / tools: $(decimal "$program_median / $tools_median")  (target <= 1.2)"
echo "--dup   (s):     ${dup_times[*]}  median $dup_median"
echo "duplicate scan:  $(decimal "$dup_median - $program_median") s over $sampled_rows sampled rows" \
  "= $(decimal "($dup_median - $program_median) * 1000000 / $sampled_rows") us per row"
echo "isql-fb, same sampling statements (one run): $isql_sample_time s" \
  "= $(decimal "$isql_sample_time * 1000000 / $sampled_rows") us per row"
echo "pairs found:     $(jq -c '[.dup.pairs[] | {column, alsoIn, matched, total, pct}]' "$work/report_dup.json")"
