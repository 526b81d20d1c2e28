#!/usr/bin/env bash
# Usage: firebird_server.sh start|stop
#
# start: makes the Firebird 3 server answer on 127.0.0.1 with SYSDBA and the
#   test password. A server that already answers that way is left as it is.
#   Otherwise: listen on loopback only, force the password while the server is
#   stopped, start it and wait until the services manager answers.
# stop: stops the server only when the last start of this script started it,
#   and waits until its processes have ended. Never sends KILL: a killed
#   Firebird process can leave a lock behind that hangs every later one.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

conf=/etc/firebird/3.0/firebird.conf
security_db=/var/lib/firebird/3.0/system/security3.fdb
init_script=/etc/init.d/firebird3.0
guard=/usr/sbin/fbguard
server=/usr/sbin/firebird
# Holds the guard's process id when this script started the server.
marker=/run/kestrune/firebird_server.pid
start_seconds=30
stop_seconds=60

answers() {
  fb_run 10 fbsvcmgr 127.0.0.1:service_mgr user SYSDBA password "$k_server_password" \
    info_server_version >/dev/null 2>&1
}

running() {
  pidof "$guard" "$server" >/dev/null
}

wait_until_answers() {
  local deadline=$((SECONDS + $1))
  until answers; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Exactly one active "RemoteBindAddress = 127.0.0.1" line; left untouched when
# it is already so.
bind_loopback() {
  local pattern='^[[:space:]]*RemoteBindAddress[[:space:]]*='
  local lines
  lines=$(grep -E "$pattern" "$conf" || true)
  [[ $lines =~ ^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*127\.0\.0\.1[[:space:]]*$ ]] && return
  sed -i -E "/$pattern/d" "$conf"
  echo "RemoteBindAddress = 127.0.0.1" >>"$conf"
}

force_password() {
  echo "create or alter user SYSDBA password '$k_server_password' using plugin Srp; commit;" |
    fb_run 60 runuser -u firebird -- isql-fb -q -b -user SYSDBA "$security_db" ||
    die "could not set the SYSDBA password in $security_db"
}

start() {
  if answers; then
    echo "firebird_server: a server already answers on 127.0.0.1; left as it is"
    return
  fi
  if running; then
    # It may still be starting.
    wait_until_answers 10 && {
      echo "firebird_server: a server already answers on 127.0.0.1; left as it is"
      return
    }
    die "a Firebird server is running but does not accept SYSDBA with the test password on 127.0.0.1; stop it first"
  fi
  bind_loopback
  force_password
  mkdir -p "$(dirname "$marker")"
  fb_run 60 "$init_script" start || die "$init_script start failed"
  local guard_pid
  guard_pid=$(pidof "$guard") || die "the server did not start ($guard is not running)"
  echo "$guard_pid" >"$marker"
  wait_until_answers "$start_seconds" ||
    die "the server started but did not answer on 127.0.0.1 within $start_seconds s"
  echo "firebird_server: started (guard $guard_pid), answering on 127.0.0.1"
}

stop() {
  if [[ ! -f $marker ]]; then
    echo "firebird_server: not started by this script; left as it is"
    return
  fi
  local guard_pid
  guard_pid=$(<"$marker")
  if [[ $(pidof "$guard" || true) != "$guard_pid" ]]; then
    rm -f "$marker"
    echo "firebird_server: the server this script started is gone; nothing to stop"
    return
  fi
  # The guard passes TERM on to the server and then ends itself.
  kill -TERM "$guard_pid"
  local deadline=$((SECONDS + stop_seconds))
  while running; do
    ((SECONDS < deadline)) || die "the server's processes are still running after $stop_seconds s"
    sleep 0.1
  done
  rm -f "$marker"
  echo "firebird_server: stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) die "usage: $0 start|stop" ;;
esac
