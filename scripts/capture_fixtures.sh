#!/usr/bin/env bash
# Usage: capture_fixtures.sh [BUILD_DIR]
#
# Captures the Firebird 4.0 texts the parser tests read without a server:
# the header and the full statistics (-a -r) of sample_8k.fdb, made by the
# 4.0 tools from tests/sql/sample.sql, as the 4.0 server's services give them.
# The database is first copied and turned into a read-only replica, so the
# header shows both 4.0 shapes: the "Database GUID:" line under "Variable
# header data:" and the attribute "read-only replica".
#
# Writes tests/unit/fixtures/fb4_header.txt and fb4_full_stats.txt. Starts
# the 4.0 server (scripts/firebird4_server.sh) when none answers, and then
# stops it again at the end.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

build=$(realpath -m "${1:-$here/../build}")
fixtures=$(realpath "$here/../tests/unit/fixtures")
server4=("$here/firebird4_server.sh")
work=$(firebird4_work_dir "$build")
source_db=$work/build/testdata/sample_8k.fdb
replica=$work/server/fixture_replica.fdb
credentials=(-user SYSDBA -password "$k_server_password")

# A server started by someone else (its start left the pid file) stays up.
started_here=true
[[ -f $k_firebird4_pid_file ]] && started_here=false

cleanup() {
  bash "${server4[@]}" tool rm -f "$replica" || true
  if $started_here; then bash "${server4[@]}" stop; fi
}

bash "${server4[@]}" start "$build"
trap cleanup EXIT

# The made database, never opened by the server, copied for the server.
bash "${server4[@]}" tool cp "$source_db" "$replica"
fb_run 60 bash "${server4[@]}" tool gfix "${credentials[@]}" -replica read_only \
  "$k_firebird4_server:$replica" || die "gfix -replica read_only failed on $replica"

capture() {
  local options=$1 name=$2
  # shellcheck disable=SC2086  # options are several words
  fb_run 120 bash "${server4[@]}" tool fbstat $options "${credentials[@]}" \
    "$k_firebird4_server:$replica" >"$fixtures/.$name.tmp" || {
    rm -f "$fixtures/.$name.tmp"
    die "fbstat $options failed on $replica"
  }
  mv -f "$fixtures/.$name.tmp" "$fixtures/$name"
  echo "capture: wrote $fixtures/$name"
}

capture -h fb4_header.txt
capture "-a -r" fb4_full_stats.txt
grep -q 'read-only replica' "$fixtures/fb4_header.txt" || die "the header shows no read-only replica"
grep -q 'Database GUID:' "$fixtures/fb4_header.txt" || die "the header shows no Database GUID"
