#!/usr/bin/env bash
# Usage: firebird4_server.sh start BUILD_DIR | stop | tool COMMAND [ARG...]
#
# The Firebird 4.0 server of the tests, beside the 3.0 one. Debian 12 has no
# 4.0 package, so it runs in a minimal Debian 13 root kept in
# $k_firebird4_root (made once with debootstrap from the archive this
# machine's apt already uses; made again when it is missing or its build did
# not finish). The root has its own /tmp, so its lock files never meet the
# host's 3.0 ones.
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

root=$k_firebird4_root
suite=trixie
# -examples: 4.0's own employee.sql.gz (the 3.0 one no longer loads in 4.0).
packages=(firebird4.0-server firebird4.0-utils firebird4.0-examples)
employee_sql=/usr/share/doc/firebird4.0-common-doc/examples/employee.sql.gz
fb_home=/usr/lib/x86_64-linux-gnu/firebird/4.0
server_bin=$fb_home/bin/firebird
conf_dir=/etc/firebird/4.0
security_db=/var/lib/firebird/4.0/system/security4.fdb
# Written last by a build that finished; its text changes when the recipe does.
ready_marker=$root/etc/kestrune-root-ready
ready_text="$suite minbase ${packages[*]} $k_firebird4_server v1"
firebird_ids=
run_dir=/run/kestrune
pid_file=$k_firebird4_pid_file
server_log=$run_dir/firebird4_server.log
lock_file=$run_dir/firebird4_server.lock
system_mounts=(proc dev sys)
start_seconds=30
stop_seconds=60
build_seconds=1200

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

# The archive of this machine's Debian release, from its own apt sources
# (one-line and deb822 forms); it serves the next release too.
archive_uri() {
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(
    {
      sed -e 's/\[[^]]*\]//g' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v c="$codename" '$1 == "deb" && $3 == c { print $2 }'
      cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v c="$codename" 'BEGIN { RS = ""; FS = "\n" }
          {
            types = uris = suites = ""
            for (i = 1; i <= NF; i++) {
              if ($i ~ /^Types:/) types = " " substr($i, 7) " "
              if ($i ~ /^URIs:/) uris = substr($i, 6)
              if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
            }
            gsub(/[ \t]+/, " ", types); gsub(/[ \t]+/, " ", suites)
            split(uris, u, " ")
            if (types ~ / deb / && suites ~ " " c " ") print u[1]
          }'
    } | head -n1
  )
  [[ -n $uri ]] || die "no Debian archive for '$codename' in this machine's apt sources"
  printf '%s\n' "$uri"
}

mount_system() {
  local name
  for name in "${system_mounts[@]}"; do
    mountpoint -q "$root/$name" && continue
    case $name in
      proc) mount -t proc proc "$root/proc" ;;
      *) mount --bind "/$name" "$root/$name" ;;
    esac
  done
}

unmount_system() {
  local name status=0
  for name in "${system_mounts[@]}"; do
    if mountpoint -q "$root/$name"; then umount "$root/$name" || status=1; fi
  done
  return "$status"
}

# Anything still mounted below the root (none may be when it is removed).
mounts_inside_root() {
  awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts
}

# Commands run inside the root with a clean environment: as its root user
# (installing) and as its firebird user (everything Firebird).
root_command=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin
  FIREBIRD="$fb_home" DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8)
firebird_command=()

load_firebird_command() {
  local ids
  ids=$(awk -F: '$1 == "firebird" { print $3 ":" $4 }' "$root/etc/passwd")
  [[ -n $ids ]] || die "no user 'firebird' in $root"
  firebird_ids=$ids
  firebird_command=(chroot --userspec="$ids" "$root" /usr/bin/env -i PATH=/usr/bin:/bin
    FIREBIRD="$fb_home" LC_ALL=C.UTF-8 HOME=/var/lib/firebird)
}

root_is_ready() {
  [[ -f $ready_marker && $(<"$ready_marker") == "$ready_text" && -x $root$server_bin ]]
}

set_option() {
  local file=$1 name=$2 value=$3
  sed -i -E "/^[[:space:]]*${name}[[:space:]]*=/d" "$file"
  echo "$name = $value" >>"$file"
}

configure_root() {
  local conf=$root$conf_dir
  set_option "$conf/firebird.conf" RemoteBindAddress "${k_firebird4_server%/*}"
  set_option "$conf/service-port.conf" RemoteServicePort "${k_firebird4_server#*/}"
  # Debian's 4.0 maps the name employee.fdb to the shipped example; the
  # example SQL must make its own in the current folder, as with 3.0.
  sed -i -E '/^[[:space:]]*employee(\.fdb)?[[:space:]]*=/d' "$conf/databases.conf"
  # How Debian sets the password: through isql as the server's user, while
  # no server runs.
  echo "create or alter user SYSDBA password '$k_server_password' using plugin Srp; commit;" |
    fb_run 60 "${firebird_command[@]}" isql-fb -q -b -user SYSDBA "$security_db" ||
    die "could not set the SYSDBA password in $root$security_db"
}

remove_root() {
  [[ -e $root ]] || return 0
  unmount_system || true
  local left
  left=$(mounts_inside_root)
  [[ -z $left ]] || die "still mounted inside $root, not removing it: $left"
  rm -rf --one-file-system "$root"
}

build_root() {
  local uri
  uri=$(archive_uri)
  command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/install_deps.sh installs it)"
  echo "firebird4_server: making the Debian $suite root in $root from $uri"
  remove_root
  mkdir -p "$(dirname "$root")"
  fb_run "$build_seconds" debootstrap --variant=minbase "$suite" "$root" "$uri" >"$run_dir/debootstrap.log" 2>&1 ||
    die "debootstrap failed (see $run_dir/debootstrap.log)"
  # Installing must not start anything.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  mount_system
  fb_run "$build_seconds" "${root_command[@]}" apt-get -q update >>"$run_dir/debootstrap.log" 2>&1 ||
    die "apt-get update failed in $root (see $run_dir/debootstrap.log)"
  fb_run "$build_seconds" "${root_command[@]}" apt-get -q install -y --no-install-recommends "${packages[@]}" \
    >>"$run_dir/debootstrap.log" 2>&1 ||
    die "installing ${packages[*]} failed in $root (see $run_dir/debootstrap.log)"
  "${root_command[@]}" apt-get clean
  load_firebird_command
  configure_root
  printf '%s\n' "$ready_text" >"$ready_marker"
  echo "firebird4_server: root ready"
}

# The test databases, made inside the root by the 4.0 tools from a copy of
# the same scripts and SQL as the 3.0 ones.
prepare_databases() {
  local build=$1 work
  work=$(firebird4_work_dir "$build")
  local owner=(-o "${firebird_ids%:*}" -g "${firebird_ids#*:}")
  install -d "${owner[@]}" -m 0770 "$root$work" "$root$work/scripts" "$root$work/tests" "$root$work/tests/sql"
  install "${owner[@]}" -m 0644 "$here/lib.sh" "$here/prepare_test_databases.sh" "$root$work/scripts/"
  install "${owner[@]}" -m 0644 "$here"/../tests/sql/*.sql "$root$work/tests/sql/"
  "${firebird_command[@]}" KESTRUNE_EMPLOYEE_SQL="$employee_sql" \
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
  flock "$lock"
  if answers; then
    echo "firebird4_server: a server already answers on $k_firebird4_server; left as it is"
    load_firebird_command
    prepare_databases "$build"
    return
  fi
  [[ -f $pid_file ]] && stop_started_server
  # From here on a failure leaves nothing running or mounted.
  trap 'stop_after_failure' EXIT
  root_is_ready || build_root
  load_firebird_command
  mount_system
  prepare_databases "$build"
  : >"$server_log"
  # Its own session, so a terminal's Ctrl-C reaches the test run, whose
  # trap stops the server in order.
  setsid "${firebird_command[@]}" "$server_bin" </dev/null >>"$server_log" 2>&1 {lock}>&- &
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
  flock "$lock"
  if [[ ! -f $pid_file ]]; then
    echo "firebird4_server: not started by this script; left as it is"
    return
  fi
  stop_started_server
}

tool() {
  (($# >= 1)) || die "usage: $0 tool COMMAND [ARG...]"
  root_is_ready || die "no Firebird 4.0 root in $root; run '$0 start BUILD_DIR' first"
  load_firebird_command
  exec "${firebird_command[@]}" "$@"
}

case "${1:-}" in
  start) shift && start "$@" ;;
  stop) stop ;;
  tool) shift && tool "$@" ;;
  *) die "usage: $0 start BUILD_DIR | stop | tool COMMAND [ARG...]" ;;
esac
