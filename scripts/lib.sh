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

# Folder for the server's copies of the test databases: one per build folder,
# so two work trees on one machine do not overwrite each other's copies.
default_server_data_dir() {
  local build=$1
  local key
  key=$(printf '%s' "$build" | sha256sum | cut -c1-12)
  printf '/var/tmp/kestrune-server-data-%s\n' "$key"
}

die() {
  printf '%s: %s\n' "$(basename "$0")" "$*" >&2
  exit 1
}
