#!/usr/bin/env bash
# Usage: check_test_databases.sh BUILD_DIR
#
# Fails unless every shared test database is byte for byte as
# prepare_test_databases.sh made it: the files in BUILD_DIR/testdata (or
# $KESTRUNE_TESTDATA) against the checksums recorded when each was made, the
# 3.0 server's copies in $KESTRUNE_SERVER_DATA and the 4.0 set (its test
# databases and its server's copies, in its root) against the same. Tests
# analyse copies of their own, and an attachment rewrites a database's
# header: a shared file that changed was analysed by some test while others
# may have been copying it.
#
# ctest runs it once every other test has ended (the cleanup of a fixture
# that every test requires). Without any test database it exits with 77
# (skipped), or fails under CI=true.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

(($# == 1)) || die "usage: $0 BUILD_DIR"
build=$(realpath -m "$1")
testdata=${KESTRUNE_TESTDATA:-$build/testdata}
server_data=${KESTRUNE_SERVER_DATA:-$(default_server_data_dir "$build")}
firebird4_work=$k_firebird4_root$(firebird4_work_dir "$build")

checked=0
differing=0

# Compares the files of FOLDER with the checksums that the file SUMS lists
# for files of the same names.
compare() {
  local folder=$1 sums=$2 hash name
  while read -r hash name; do
    if [[ ! -f $folder/$name ]]; then
      echo "missing: $folder/$name"
      differing=$((differing + 1))
    elif [[ $(sha256sum <"$folder/$name") != "$hash  -" ]]; then
      echo "changed since it was made: $folder/$name"
      differing=$((differing + 1))
    fi
    checked=$((checked + 1))
  done <"$sums"
}

# A set of test databases in TESTDATA and the server's copies of them in
# SERVER_DATA; REQUIRED (true/false) says whether that set must be there.
check_set() {
  local label=$1 set_testdata=$2 set_server_data=$3 required=$4 sums db
  shopt -s nullglob
  local all_sums=("$set_testdata"/*.sha256)
  shopt -u nullglob
  if ((${#all_sums[@]} == 0)); then
    [[ $required == true ]] && die "$label: no test databases with checksums in $set_testdata"
    echo "$label: no test databases in $set_testdata; not checked"
    return
  fi
  for sums in "${all_sums[@]}"; do compare "$set_testdata" "$sums"; done
  if [[ -d $set_server_data || $required == true ]]; then
    for db in "${k_server_databases[@]}"; do
      compare "$set_server_data" "$set_testdata/$db.sha256"
    done
  fi
}

required() { [[ ${CI:-} == true || -n ${!1:-} ]] && echo true || echo false; }

shopt -s nullglob
made=("$testdata"/*.sha256)
shopt -u nullglob
if ((${#made[@]} == 0)); then
  [[ ${CI:-} == true ]] && die "no test databases with checksums in $testdata (required under CI)"
  echo "no test databases in $testdata; run scripts/test.sh to make them"
  exit 77
fi

check_set "Firebird 3.0" "$testdata" "$server_data" "$(required KESTRUNE_SERVER)"
check_set "Firebird 4.0" "$firebird4_work/build/testdata" "$firebird4_work/server" \
  "$(required KESTRUNE_SERVER4)"

((differing == 0)) || die "$differing of $checked shared test database files differ from what was made"
echo "all $checked shared test database files are as they were made"
