#!/usr/bin/env bash
# Usage: bench/exit_stress/run.sh BUILD_DIR [RUNS] [--db FILE]
#
# RUNS self-tests in a row (default 1000) of the benchmark database (about
# 500 MB), without the BLOB measurement so the process ends right after the
# statistics, standard output to a file and standard error read through a pipe
# as a script would. Counts the runs that end abnormally: any exit code but 0
# (a crash shows as 139), or a report that is not whole. Target: 0.
#
# Without --db the database is made from bench/selftest/database.sql and
# removed at the end; --db FILE uses one made earlier (for example one that
# bench/selftest/run.sh --keep kept).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source-path=SCRIPTDIR source=../selftest/lib.sh
source "$root/bench/selftest/lib.sh"

usage() { die "usage: $0 BUILD_DIR [RUNS] [--db FILE]"; }

build='' runs=1000 db=''
while (($#)); do
  case $1 in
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

cmake --build "$build" --target kestrune -j4 >/dev/null
program=$build/kestrune

work=$(mktemp -d /var/tmp/kestrune-bench-exit.XXXXXX)
trap 'rm -rf "$work"' EXIT

if [[ -z $db ]]; then
  db=$work/bench.fdb
  make_bench_database "$db" 1
fi
[[ -f $db ]] || die "$db not found"

declare -A codes=()
abnormal=0
start=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  set +e
  fb_run 300 "$program" --selftest "$db" SYSDBA masterkey --no-blobs 2>&1 >"$work/report.json" |
    while read -r _; do :; done
  code=${PIPESTATUS[0]}
  set -e
  whole=0
  jq -e 'has("findings")' "$work/report.json" >/dev/null 2>&1 && whole=1
  codes[$code]=$((${codes[$code]:-0} + 1))
  if ((code != 0 || !whole)); then
    abnormal=$((abnormal + 1))
    echo "run $i: exit code $code, whole report: $whole"
  fi
done

echo "database:  $(($(stat -c %s "$db") / 1048576)) MiB, $runs runs in $(($(date +%s) - start)) s"
for code in "${!codes[@]}"; do echo "exit code $code: ${codes[$code]} runs"; done
echo "abnormal:  $abnormal of $runs (target 0)"
((abnormal == 0))
