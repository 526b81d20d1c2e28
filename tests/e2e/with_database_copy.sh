#!/bin/sh
# Runs a test command with a copy of its own of a test database as its last
# argument, in a folder that goes when the command ends: the command analyses
# that copy, never the shared file that other tests copy meanwhile. A missing
# database stays missing (the path names no file), for the tests to say so.
# Usage: with_database_copy.sh TESTDATA NAME COMMAND [ARG...]
# $KESTRUNE_TESTDATA, when set, is the test data folder instead of TESTDATA.
set -u
source=${KESTRUNE_TESTDATA:-$1}/$2
name=$2
shift 2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -e "$source" ]; then
  cp "$source" "$work/$name" || { echo "FALHA: não foi possível copiar $source" >&2; exit 1; }
fi
"$@" "$work/$name"
