#!/bin/sh
# Runs the window tests on a private X server with a window manager, in a
# home folder of their own so the files the window writes can be checked. Usage: run_e2e.sh TEST_BINARY [ARGS...]
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" NO_AT_BRIDGE=1
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME LC_ALL LC_NUMERIC
# A user's locale with decimal commas, so the tests see what the window does to it.
mkdir -p "$home/locale"
if localedef -i pt_BR -f UTF-8 "$home/locale/pt_BR.UTF-8" >/dev/null 2>&1; then
  export LOCPATH="$home/locale" LANG=pt_BR.UTF-8
fi
sh "$(dirname "$0")/private_display.sh" --wm "$@"
