# shellcheck shell=bash
# Shared by the self-test benchmarks of this folder; sourced, not run. Needs
# scripts/lib.sh (fb_run, die) sourced first.

bench_selftest_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Makes the benchmark database FILE from database.sql with the embedded
# engine; SCALE (a whole number) multiplies every row count, about 500 MB each.
make_bench_database() {
  local db=$1 scale=$2 seconds=$((900 * $2)) start
  start=$(date +%s)
  printf "create database '%s' page_size 8192 default character set none;\n" "${db//\'/\'\'}" |
    fb_run 60 isql-fb -q -b -user SYSDBA || die "isql-fb could not create $db"
  # Nothing here needs to survive a crash; synchronous writes would only slow the load.
  fb_run 60 gfix -w async -user SYSDBA "$db" || die "gfix -w async failed on $db"
  {
    printf "select rdb\$set_context('USER_SESSION', 'SCALE', %d) from rdb\$database;\n" "$scale"
    cat "$bench_selftest_dir/database.sql"
  } | fb_run "$seconds" isql-fb -q -b -user SYSDBA "$db" >/dev/null ||
    die "isql-fb failed on database.sql"
  # Written back now rather than while the timed runs read the file.
  sync "$db"
  echo "database:        $db ($(($(stat -c %s "$db") / 1048576)) MiB), made in" \
    "$(($(date +%s) - start)) s"
}

# Wall time of one command in seconds, process start included; its standard
# output goes to the file given first.
seconds_of() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >"$out" || die "failed: $*"
  end=$(date +%s%N)
  decimal "($end - $start) / 1000000000"
}

# A bc expression, printed with three decimals.
decimal() { printf '%.3f' "$(echo "scale=6; $1" | bc)"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median_of() { printf '%s\n' "$@" | median; }
