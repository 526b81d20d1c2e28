#!/usr/bin/env bash
# Usage: prepare_test_databases.sh BUILD_DIR
#
# Makes the test databases in BUILD_DIR/testdata with the embedded engine (no
# server): employee.fdb from Firebird's example SQL, sample_4k.fdb,
# sample_8k.fdb, sample_16k.fdb from tests/sql/sample.sql, small_blobs_8k.fdb
# from tests/sql/small_blobs.sql and two_files.fdb, a database whose pages run
# on into the continuation file two_files.fdb2. A database is made
# again only when it is missing, what it is made from changed, or its bytes
# are no longer those it was made with. Each one is checked before it is
# kept, and then the checksum of its files is recorded beside it (DB.sha256),
# for check_test_databases.sh.
#
# Then copies the server's ones into $KESTRUNE_SERVER_DATA (default: a folder
# under /var/tmp named after BUILD_DIR), owned by the server's user.
#
# KESTRUNE_EMPLOYEE_SQL names the example SQL when it is elsewhere
# (scripts/firebird4_server.sh runs this script inside its own root).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

(($# == 1)) || die "usage: $0 BUILD_DIR"
build=$(realpath -m "$1")
testdata=$build/testdata
sample_sql=$(realpath "$here/../tests/sql/sample.sql")
small_blobs_sql=$(realpath "$here/../tests/sql/small_blobs.sql")
employee_sql=${KESTRUNE_EMPLOYEE_SQL:-/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz}
server_data=${KESTRUNE_SERVER_DATA:-$(default_server_data_dir "$build")}
isql_seconds=600
check_seconds=120

[[ -f $employee_sql ]] || die "$employee_sql not found (package firebird3.0-examples)"
mkdir -p "$testdata"
work=$(mktemp -d "$testdata/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# What a database is made from: this script, its input files and its extra words.
recipe_of() {
  { cat "${BASH_SOURCE[0]}" "$@"; } | sha256sum | cut -d' ' -f1
}

is_current() {
  local db=$1 recipe=$2
  [[ -f $testdata/$db && -f $testdata/$db.recipe && $(<"$testdata/$db.recipe") == "$recipe" ]] ||
    return 1
  [[ -f $testdata/$db.sha256 ]] && (cd "$testdata" && sha256sum --status -c "$db.sha256") && return
  echo "prepare: $testdata/$db is no longer as it was made; making it again"
  return 1
}

# The checksums of a database's files, as made, for is_current and the check
# after the tests.
record_checksums() {
  local db=$1
  shift
  (cd "$testdata" && sha256sum -- "$@") >"$testdata/$db.sha256"
}

# Moves a checked database from the work folder into place, then records its
# checksum and its recipe.
keep() {
  local db=$1 recipe=$2
  rm -f "$testdata/$db.recipe" "$testdata/$db.sha256"
  mv -f "$work/$db" "$testdata/$db"
  record_checksums "$db" "$db"
  printf '%s\n' "$recipe" >"$testdata/$db.recipe"
  echo "prepare: made $testdata/$db"
}

header_value() {
  local db=$1 label=$2 header
  header=$(fb_run "$check_seconds" fbstat -h -user SYSDBA "$db") || die "fbstat -h failed on $db"
  awk -F'\t+' -v label="$label" '$2 == label { print $3 }' <<<"$header"
}

# Largest number after "label: " in the full statistics of one table
# (a table with several indexes has one "total dup" per index).
table_figure() {
  local db=$1 table=$2 label=$3 stats
  stats=$(fb_run "$check_seconds" fbstat -r -t "$table" -user SYSDBA "$db") || die "fbstat -r failed on $db"
  { grep -oP "\\b$label: \\K[0-9]+" <<<"$stats" || echo 0; } | sort -n | tail -n1
}

sql_value() {
  local db=$1 query=$2
  printf 'set list on;\n%s\n' "$query" |
    fb_run "$check_seconds" isql-fb -q -b -user SYSDBA "$db" | awk 'NF == 2 { print $2 }'
}

check_sample() {
  local db=$1 page_size=$2
  local actual versions dup level1
  actual=$(header_value "$db" "Page size")
  [[ $actual == "$page_size" ]] || die "$db: page size is '$actual', asked for $page_size"
  versions=$(table_figure "$db" PEDIDOS "total versions")
  ((versions > 0)) || die "$db: PEDIDOS kept no record versions (garbage collected?)"
  dup=$(table_figure "$db" PEDIDOS "total dup")
  ((dup > 0)) || die "$db: the index on PEDIDOS.SITUACAO shows no duplicates"
  level1=$(table_figure "$db" CONTRATOS "Level 1")
  ((level1 > 0)) || die "$db: CONTRATOS holds no BLOB larger than a page"
  echo "prepare: $(basename "$db"): page size $actual, PEDIDOS versions $versions, total dup $dup, CONTRATOS level-1 BLOBs $level1"
}

check_small_blobs() {
  local db=$1 page_size=$2
  local blobs pages
  blobs=$(table_figure "$db" NOTAS "Blobs")
  pages=$(table_figure "$db" NOTAS "blob pages")
  ((blobs == 8000 && pages == 0)) ||
    die "$db: NOTAS has $blobs BLOBs on $pages BLOB pages, not 8000 on data pages only"
  echo "prepare: $(basename "$db"): page size $page_size, NOTAS $blobs BLOBs, no BLOB page"
}

# Makes DB from the SQL file with pages of PAGE_SIZE bytes, then has the
# function CHECK look at it.
make_from_sql() {
  local sql=$1 page_size=$2 db=$3 check=$4 recipe
  recipe=$(recipe_of "$sql" <(echo "$page_size"))
  is_current "$db" "$recipe" && return
  local path=$work/$db
  {
    printf "set names utf8;\ncreate database '%s' page_size %s default character set utf8;\n" \
      "${path//\'/\'\'}" "$page_size"
    cat "$sql"
  } | fb_run "$isql_seconds" isql-fb -q -b -user SYSDBA >/dev/null ||
    die "isql-fb failed on $sql for $db"
  "$check" "$path" "$page_size"
  keep "$db" "$recipe"
}

make_employee() {
  local db=employee.fdb recipe count
  recipe=$(recipe_of "$employee_sql")
  is_current "$db" "$recipe" && return
  # The example SQL creates 'employee.fdb' in the current folder.
  (cd "$work" && zcat "$employee_sql" | fb_run "$isql_seconds" isql-fb -q -b -user SYSDBA >/dev/null) ||
    die "isql-fb failed on $employee_sql"
  count=$(sql_value "$work/$db" "select count(*) from employee;")
  ((${count:-0} > 0)) || die "$db: the EMPLOYEE table is empty"
  keep "$db" "$recipe"
}

# The first file names the second by its full path, so both are made where
# they stay, and the server gets no copy of them.
make_two_files() {
  local db=two_files.fdb second=two_files.fdb2 recipe pages
  recipe=$(recipe_of)
  is_current "$db" "$recipe" && [[ -f $testdata/$second ]] && return
  rm -f "$testdata/$db.recipe" "$testdata/$db.sha256" "$testdata/$db" "$testdata/$second"
  {
    printf "create database '%s' page_size 4096 length 400 file '%s';\n" \
      "${testdata//\'/\'\'}/$db" "${testdata//\'/\'\'}/$second"
    printf 'create table filler (text varchar(4000));\ncommit;\n'
    printf "insert into filler select rpad('', 4000, uuid_to_char(gen_uuid())) from rdb\$types, (select 1 as n from rdb\$database union all select 1 from rdb\$database);\ncommit;\n"
  } | fb_run "$isql_seconds" isql-fb -q -b -user SYSDBA >/dev/null || die "isql-fb failed on $db"
  [[ $(header_value "$testdata/$db" "Continuation file:") == "$testdata/$second" ]] ||
    die "$db: the header names no continuation file $testdata/$second"
  pages=$(($(stat -c %s "$testdata/$second") / 4096))
  ((pages > 100)) || die "$db: only $pages pages in $second"
  record_checksums "$db" "$db" "$second"
  printf '%s\n' "$recipe" >"$testdata/$db.recipe"
  echo "prepare: made $testdata/$db, $pages pages in $second"
}

copy_for_server() {
  id firebird >/dev/null 2>&1 || die "no user 'firebird': is firebird3.0-server installed?"
  install -d -o firebird -g firebird -m 0770 "$server_data"
  # Folders of test processes' own copies, left behind by a process that was
  # killed; no test runs while the databases are prepared.
  rm -rf "$server_data"/test-*
  local db
  for db in "${k_server_databases[@]}"; do
    # A fresh copy each run, put in place by a rename so a server that still
    # has the old file open keeps reading that one.
    cp "$testdata/$db" "$server_data/.$db.tmp"
    chown firebird:firebird "$server_data/.$db.tmp"
    chmod 0660 "$server_data/.$db.tmp"
    mv -f "$server_data/.$db.tmp" "$server_data/$db"
  done
}

make_employee
make_from_sql "$sample_sql" 4096 sample_4k.fdb check_sample
make_from_sql "$sample_sql" 8192 sample_8k.fdb check_sample
make_from_sql "$sample_sql" 16384 sample_16k.fdb check_sample
make_from_sql "$small_blobs_sql" 8192 small_blobs_8k.fdb check_small_blobs
make_two_files
copy_for_server
echo "prepare: server copies in $server_data"
