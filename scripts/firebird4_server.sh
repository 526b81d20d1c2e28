#!/usr/bin/env bash
# Usage: firebird4_server.sh start BUILD_DIR | stop | tool COMMAND [ARG...]
#
# The Firebird 4.0 server of the tests, beside the 3.0 one, in its own Debian
# 13 root (firebird4_root.sh). The root has its own /tmp, so its lock files
# never meet the host's 3.0 ones.
#
# start: makes the root when needed, makes BUILD_DIR's test databases inside
#   it with the 4.0 isql from the same SQL as the 3.0 ones (cached like them;
#   employee.fdb from 4.0's own example SQL),
#   copies them for the server, and starts the server on $k_firebird4_server
#   with SYSDBA and the test password. A server that already answers there is
#   left as it is.
# stop: stops the server only when the last start of this script started it
#   (TERM, then waits; never KILL) and unmounts what start mounted.
# tool: runs a command of the root (fbstat, isql-fb ...) as its firebird user,
#   for tests that compare with the 4.0 server's own tools.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"
# shellcheck source-path=SCRIPTDIR source=firebird4_root.sh
source "$here/firebird4_root.sh"

pid_file=$k_firebird4_pid_file
server_log=$run_dir/firebird4_server.log
lock_file=$run_dir/firebird4_server.lock
start_seconds=30
stop_seconds=60
# Long enough for another start that is making the root meanwhile.
lock_seconds=$((4 * build_seconds))

answers() {
  fb_run 10 fbsvcmgr "$k_firebird4_server:service_mgr" user SYSDBA password "$k_server_password" \
    info_server_version >/dev/null 2>&1
}

wait_until_answers() {
  local pid=$1 deadline=$((SECONDS + start_seconds))
  until answers; do
    kill -0 "$pid" 2>/dev/null || return 1
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# One start or stop at a time; waits for the lock on descriptor $1, but not
# for ever.
wait_for_lock() {
  flock -w "$lock_seconds" "$1" ||
    die "another start or stop has held $lock_file for $lock_seconds s; is it stuck?"
}

# The test databases, made inside the root by the 4.0 tools from a copy of
# the same scripts and SQL as the 3.0 ones.
prepare_databases() {
  local build=$1 work ids
  local -a as_firebird
  work=$(firebird4_work_dir "$build")
  ids=$(firebird_ids) || exit 1
  firebird_command as_firebird
  local owner=(-o "${ids%:*}" -g "${ids#*:}")
  install -d "${owner[@]}" -m 0770 "$root$work" "$root$work/scripts" "$root$work/tests" "$root$work/tests/sql"
  install "${owner[@]}" -m 0644 "$here/lib.sh" "$here/prepare_test_databases.sh" "$root$work/scripts/"
  install "${owner[@]}" -m 0644 "$here"/../tests/sql/*.sql "$root$work/tests/sql/"
  "${as_firebird[@]}" KESTRUNE_EMPLOYEE_SQL="$employee_sql" \
    KESTRUNE_SERVER_DATA="$work/server" /bin/bash "$work/scripts/prepare_test_databases.sh" "$work/build" ||
    die "making the 4.0 test databases failed"
}

# Ends the server this script started: TERM, then wait. The mounts go too.
stop_started_server() {
  local pid
  pid=$(<"$pid_file")
  if kill -0 "$pid" 2>/dev/null && grep -qs 'bin/firebird' "/proc/$pid/cmdline"; then
    kill -TERM "$pid"
    local deadline=$((SECONDS + stop_seconds))
    while kill -0 "$pid" 2>/dev/null; do
      ((SECONDS < deadline)) || die "the 4.0 server ($pid) is still running after $stop_seconds s"
      sleep 0.1
    done
    echo "firebird4_server: stopped"
  else
    echo "firebird4_server: the server this script started is gone; nothing to stop"
  fi
  rm -f "$pid_file"
  unmount_system || die "could not unmount ${system_mounts[*]} in $root"
}

start() {
  (($# == 1)) || die "usage: $0 start BUILD_DIR"
  local build
  build=$(realpath -m "$1")
  ((EUID == 0)) || die "must run as root (chroot, mount)"
  mkdir -p "$run_dir"
  exec {lock}>"$lock_file"
  wait_for_lock "$lock"
  if answers; then
    echo "firebird4_server: a server already answers on $k_firebird4_server; left as it is"
    prepare_databases "$build"
    return
  fi
  [[ -f $pid_file ]] && stop_started_server
  # From here on a failure leaves nothing running or mounted.
  trap 'stop_after_failure' EXIT
  ensure_root
  mount_system
  prepare_databases "$build"
  : >"$server_log"
  local -a as_firebird
  firebird_command as_firebird
  # Its own session, so a terminal's Ctrl-C reaches the test run, whose
  # trap stops the server in order.
  setsid "${as_firebird[@]}" "$server_bin" </dev/null >>"$server_log" 2>&1 {lock}>&- &
  local pid=$!
  echo "$pid" >"$pid_file"
  wait_until_answers "$pid" ||
    die "the 4.0 server did not answer on $k_firebird4_server within $start_seconds s (see $server_log)"
  grep -qs 'bin/firebird' "/proc/$pid/cmdline" || die "process $pid is not the 4.0 server"
  trap - EXIT
  echo "firebird4_server: started ($pid), answering on $k_firebird4_server"
}

stop_after_failure() {
  local code=$?
  ((code == 0)) && return
  if [[ -f $pid_file ]]; then stop_started_server || true; else unmount_system || true; fi
  exit "$code"
}

stop() {
  mkdir -p "$run_dir"
  exec {lock}>"$lock_file"
  wait_for_lock "$lock"
  if [[ ! -f $pid_file ]]; then
    echo "firebird4_server: not started by this script; left as it is"
    return
  fi
  stop_started_server
}

tool() {
  (($# >= 1)) || die "usage: $0 tool COMMAND [ARG...]"
  root_is_ready || die "no Firebird 4.0 root in $root; run '$0 start BUILD_DIR' first"
  local -a as_firebird
  firebird_command as_firebird
  exec "${as_firebird[@]}" "$@"
}

case "${1:-}" in
  start) shift && start "$@" ;;
  stop) stop ;;
  tool) shift && tool "$@" ;;
  *) die "usage: $0 start BUILD_DIR | stop | tool COMMAND [ARG...]" ;;
esac
