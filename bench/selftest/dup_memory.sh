#!/usr/bin/env bash
# Usage: bench/selftest/dup_memory.sh BUILD_DIR [ROWS ...] [--runs N] [--keep] [--dir FOLDER]
#                                     [--server HOST] [--program FILE]
#
# The duplicate scan's memory and time against the number of values it
# samples. For each ROWS (default 500000 1500000 3000000) a database holds one
# table of ROWS values of 220..259 bytes, each different, and an exact copy of
# each in a second column: 2 x ROWS sampled values. The self-test runs on it
# with the embedded engine (and through a server with --server), without the
# census, with and without --dup, N runs of each (default 3), alternating;
# /usr/bin/time gives each run's peak resident memory. Prints the peaks, the
# scan's extra memory per sampled value and its extra time per sampled value
# (the medians' difference), and checks the pair found. Embedded, the extra
# memory includes the engine's own (target: at most 40 bytes per value).
# Through a server, the server process's resident memory is sampled during
# each run: its growth over the run (the peak less the value at the start) is
# printed for the runs with --dup, per sampled value, with the median of the
# plain runs' growth beside it.
#
# The databases are made with the embedded engine in a new folder under
# /var/tmp, removed at the end, also when interrupted, unless --keep.
# --dir FOLDER uses (and fills where missing) a folder kept from an earlier run.
# --server HOST measures each database through the Firebird server on HOST
# (an address, with /PORT when not 3050) too, where the engine's memory is the
# server's and not the program's (the folder and the databases are then given
# to the user firebird so that the server can open them). The server process
# is the one listening there (ss finds it).
# --program FILE measures that executable (an earlier build kept aside, for a
# before-and-after) instead of BUILD_DIR's kestrune.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

usage() {
  die "usage: $0 BUILD_DIR [ROWS ...] [--runs N] [--keep] [--dir FOLDER] [--server HOST]" \
    "[--program FILE]"
}

build='' counts=() runs=3 keep=0 work='' program='' server=''
while (($#)); do
  case $1 in
    --keep) keep=1 ;;
    --runs)
      if (($# < 2)) || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
      runs=$2
      shift ;;
    --dir) (($# >= 2)) || usage; work=$(realpath -m "$2"); keep=1; shift ;;
    --program) (($# >= 2)) || usage; program=$(realpath "$2"); shift ;;
    --server) (($# >= 2)) || usage; server=$2; shift ;;
    -*) usage ;;
    *)
      if [[ -z $build ]]; then build=$(realpath -m "$1")
      elif [[ $1 =~ ^[1-9][0-9]*$ ]]; then counts+=("$1")
      else usage
      fi ;;
  esac
  shift
done
[[ -n $build ]] || usage
((${#counts[@]})) || counts=(500000 1500000 3000000)

fb_seconds=1800

if [[ -z $program ]]; then
  cmake --build "$build" --target kestrune -j3 >/dev/null
  program=$build/kestrune
fi

server_pid=''
if [[ -n $server ]]; then
  command -v ss >/dev/null || die "ss (package iproute2) is needed to find the server's process"
  server_address=${server%%/*} server_port=3050
  [[ $server == */* ]] && server_port=${server#*/}
  server_pid=$(ss -Hltnp "src $server_address and sport = :$server_port" |
    grep -oP 'pid=\K[0-9]+' | head -n1)
  [[ -n $server_pid ]] || die "no process listens on $server_address port $server_port"
fi

if [[ -z $work ]]; then work=$(mktemp -d /var/tmp/kestrune-bench-dup.XXXXXX); fi
mkdir -p "$work"
if [[ -n $server ]]; then chown firebird:firebird "$work" && chmod 770 "$work"; fi
cleanup() {
  rm -f "$work"/*.json "$work"/*.txt
  if ((keep)); then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

make_copies_database() {
  local db=$1 rows=$2 start
  start=$(date +%s)
  printf "create database '%s' page_size 8192 default character set none;\n" "${db//\'/\'\'}" |
    fb_run 60 isql-fb -q -b -user SYSDBA || die "isql-fb could not create $db"
  fb_run 60 gfix -w async -user SYSDBA "$db" || die "gfix -w async failed on $db"
  fb_run "$fb_seconds" isql-fb -q -b -user SYSDBA "$db" <<SQL >/dev/null || die "isql-fb failed on $db"
create table copias (id integer not null primary key, original blob sub_type binary,
  copia blob sub_type binary);
commit;
set term ^;
execute block as
  declare i integer = 1;
  declare v blob sub_type binary;
begin
  while (i <= $rows) do
  begin
    v = rpad('', 220 + mod(i * 7, 40), 'valor ' || i || ' ');
    insert into copias (id, original, copia) values (:i, :v, :v);
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
  sync "$db"
  if [[ -n $server ]]; then chown firebird:firebird "$db"; fi
  echo "database:        $db ($(($(stat -c %s "$db") / 1048576)) MiB), made in" \
    "$(($(date +%s) - start)) s"
}

server_rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }

# Writes the largest resident size of the server process into FILE every
# 50 ms, until stopped.
sample_server_peak() {
  local file=$1 peak=0 rss
  while rss=$(server_rss_kib); do
    ((rss > peak)) && peak=$rss && echo "$peak" >"$file"
    sleep 0.05
  done
}

# One self-test of CONNECTION under /usr/bin/time; prints "PEAK_KIB SECONDS
# SERVER_GROWTH_KIB" (the growth 0 without a server process to watch).
measured_run() {
  local connection=$1 out=$2 before=0 sampler=''
  shift 2
  if [[ -n $server_pid && $connection == "$server:"* ]]; then
    before=$(server_rss_kib)
    echo "$before" >"$work/server_peak.txt"
    sample_server_peak "$work/server_peak.txt" &
    sampler=$!
  fi
  fb_run "$fb_seconds" /usr/bin/time -f '%M %e' -o "$work/time.txt" \
    "$program" --selftest "$connection" SYSDBA "$password" --no-census "$@" >"$out" 2>/dev/null ||
    die "the self-test failed on $connection $*"
  local growth=0
  if [[ -n $sampler ]]; then
    kill "$sampler"
    wait "$sampler" 2>/dev/null || true
    growth=$(($(<"$work/server_peak.txt") - before))
  fi
  echo "$(<"$work/time.txt") $growth"
}

# RUNS alternating runs with and without --dup on CONNECTION; checks the pair
# and prints one line of figures.
measure() {
  local way=$1 connection=$2 i peak seconds growth plain_peaks=() plain_times=() dup_peaks=()
  local dup_times=() plain_growths=() dup_growths=()
  local sampled pairs expected plain_peak dup_peak plain_time dup_time
  for ((i = 0; i < runs; i++)); do
    read -r peak seconds growth < <(measured_run "$connection" "$work/plain.json")
    plain_peaks+=("$peak") plain_times+=("$seconds") plain_growths+=("$growth")
    read -r peak seconds growth < <(measured_run "$connection" "$work/dup.json" --dup)
    dup_peaks+=("$peak") dup_times+=("$seconds") dup_growths+=("$growth")
  done
  sampled=$(jq '[.blobs[].count] | add' "$work/dup.json")
  # Either column may be the counted one: both are the same size.
  pairs=$(jq -c '[.dup.pairs[] | [([.column, .alsoIn] | sort), .matched, .total]]' "$work/dup.json")
  expected="[[[\"COPIAS.COPIA\",\"COPIAS.ORIGINAL\"],$rows,$rows]]"
  [[ $pairs == "$expected" ]] || die "pairs found: $pairs, expected $expected"
  plain_peak=$(median_of "${plain_peaks[@]}") dup_peak=$(median_of "${dup_peaks[@]}")
  plain_time=$(median_of "${plain_times[@]}") dup_time=$(median_of "${dup_times[@]}")
  printf '%-9s %-7s %-8s %7.1f MiB %7.1f MiB %9.1f %10.2f s %9.2f s %9.3f\n' "$way" "$rows" \
    "$sampled" "$(decimal "$plain_peak / 1024")" "$(decimal "$dup_peak / 1024")" \
    "$(decimal "($dup_peak - $plain_peak) * 1024 / $sampled")" "$plain_time" "$dup_time" \
    "$(decimal "($dup_time - $plain_time) * 1000000 / $sampled")"
  if [[ $way != embedded ]]; then
    local each=''
    for growth in "${dup_growths[@]}"; do
      each+="${each:+, }$(decimal "$growth / 1024") MiB ($(decimal "$growth * 1024 / $sampled") B/value)"
    done
    printf '          server process growth, --dup runs in order: %s; plain runs (median): %s MiB\n' \
      "$each" "$(decimal "$(median_of "${plain_growths[@]}") / 1024")"
  fi
}

echo "way       rows    sampled  peak plain  peak --dup  bytes/value  time plain  time --dup  us/value"
for rows in "${counts[@]}"; do
  db=$work/copias_$rows.fdb
  [[ -f $db ]] || make_copies_database "$db" "$rows" >&2
  cat "$db" >/dev/null
  password=masterkey
  measure embedded "$db"
  if [[ -n $server ]]; then
    password=$k_server_password
    measure "$server" "$server:$db"
  fi
done
echo "($runs runs of each, alternating, medians; peak: maximum resident set size of the program)"
