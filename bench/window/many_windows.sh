#!/bin/sh
# Usage: bench/window/many_windows.sh KESTRUNE_BINARY DATABASE [WINDOWS] [AT_ONCE]
# Opens WINDOWS windows (default 48), AT_ONCE at a time (default 8), each on
# a copy of its own of DATABASE, on a private X server with a window manager;
# waits until each has analysed its copy, then closes each with SIGTERM.
# Counts the windows that did not end with 0 and those whose standard error
# holds "Assertion" (a failed assertion in their page process). Target: 0, 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)

# On the private display, in the work folder: the windows, batch by batch.
if [ "${1:-}" = "--batches" ]; then
  program=$2 windows=$3 at_once=$4
  # Whether process $1 has the file $2 open.
  holds() {
    for fd in /proc/"$1"/fd/*; do
      case $(readlink "$fd" 2>/dev/null) in */"$2") return 0 ;; esac
    done
    return 1
  }
  # Until the header page of the file was written (an attachment) and the
  # file then let go for 2 s in a row; a minute at most.
  wait_analysed() {
    tries=0
    while [ "$(stat -c %y "$2")" = "$3" ] && [ $tries -lt 600 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    free=0
    while [ $free -lt 20 ] && [ $tries -lt 600 ]; do
      if holds "$1" "$2"; then free=0; else free=$((free + 1)); fi
      sleep 0.1
      tries=$((tries + 1))
    done
    [ $free -ge 20 ] || echo "$2: the analysis did not end" >&2
  }
  first=1
  while [ $first -le "$windows" ]; do
    pids=""
    n=$first
    while [ $n -lt $((first + at_once)) ] && [ $n -le "$windows" ]; do
      stat -c %y "w$n.fdb" >"w$n.stamp"
      "$program" "w$n.fdb" 2>"w$n.err" &
      pids="$pids $!:$n"
      n=$((n + 1))
    done
    for entry in $pids; do
      wait_analysed "${entry%%:*}" "w${entry#*:}.fdb" "$(cat "w${entry#*:}.stamp")"
    done
    for entry in $pids; do
      kill -TERM "${entry%%:*}"
      wait "${entry%%:*}"
      echo "${entry#*:} $?" >>codes
    done
    first=$n
  done
  exit 0
fi

program=$(realpath "$1")
database=$(realpath "$2")
windows=${3:-48}
at_once=${4:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
n=1
while [ $n -le "$windows" ]; do
  cp "$database" "$work/w$n.fdb" || exit 1
  n=$((n + 1))
done
cd "$work" || exit 1
HOME="$work/home" NO_AT_BRIDGE=1 sh "$here/../../tests/e2e/private_display.sh" --wm \
  sh "$here/many_windows.sh" --batches "$program" "$windows" "$at_once" || exit 1
failed=$(awk '$2 != 0' codes | wc -l)
assertions=$(grep -l "Assertion" ./*.err | wc -l)
echo "$(wc -l <codes) windows, $at_once at a time: $failed did not end with 0," \
  "$assertions with \"Assertion\" on standard error"
