# shellcheck shell=bash
# Shared by the scripts in this folder; sourced, not run.

# SYSDBA password of the server that the tests use.
# shellcheck disable=SC2034  # used by the scripts that source this file
k_server_password=masterkey

# Firebird commands get a time limit so a stuck lock fails the run instead of
# hanging it. TERM only: a killed Firebird process can leave a lock behind.
fb_run() {
  local seconds=$1
  shift
  timeout --signal=TERM "$seconds" "$@"
}

# The test databases that the servers get a copy of (the others are used
# embedded only).
# shellcheck disable=SC2034  # used by the scripts that source this file
k_server_databases=(employee.fdb sample_4k.fdb sample_8k.fdb sample_16k.fdb)

# Folder for the server's copies of the test databases: one per build folder,
# so two work trees on one machine do not overwrite each other's copies.
default_server_data_dir() {
  local build=$1
  local key
  key=$(printf '%s' "$build" | sha256sum | cut -c1-12)
  printf '/var/tmp/kestrune-server-data-%s\n' "$key"
}

# The Firebird 4.0 server of the tests runs in a Debian 13 root of its own
# (Debian 12 has no 4.0 package), kept between runs on this machine.
# shellcheck disable=SC2034  # used by the scripts that source this file
k_firebird4_root=/var/lib/kestrune/firebird4-root
# shellcheck disable=SC2034
k_firebird4_server=127.0.0.2/3051
# Holds the 4.0 server's process id while a start of firebird4_server.sh owns it.
# shellcheck disable=SC2034
k_firebird4_pid_file=/run/kestrune/firebird4_server.pid

# Folder inside the 4.0 root, as the root sees it, that holds one build
# folder's 4.0 test databases (in build/testdata) and the server's copies of
# them (in server).
firebird4_work_dir() {
  local build=$1
  local key
  key=$(printf '%s' "$build" | sha256sum | cut -c1-12)
  printf '/var/lib/kestrune-tests/%s\n' "$key"
}

die() {
  printf '%s: %s\n' "$(basename "$0")" "$*" >&2
  exit 1
}

# A Firebird process that was killed leaves its lock files in the lock folder,
# and every later one hangs on them. When no process uses the folder (no open
# file and no mapping into it), its contents are leftovers and safe to remove.
clear_stale_firebird_locks() {
  local folder=${FIREBIRD_LOCK:-/tmp/firebird}
  [[ -d $folder ]] || return 0
  pidof /usr/sbin/fbguard /usr/sbin/firebird >/dev/null && return 0
  local link
  for link in /proc/[0-9]*/fd/*; do
    [[ $(readlink "$link" 2>/dev/null) == "$folder"/* ]] && return 0
  done
  grep -qs -- " $folder/" /proc/[0-9]*/maps && return 0
  find "$folder" -mindepth 1 -delete
  echo "cleared Firebird lock files left in $folder by a process that is gone"
}
