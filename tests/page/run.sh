#!/bin/sh
# Runs the page tests in Debian's chromium. The npm packages are pinned by
# package-lock.json and installed on first use.
set -eu
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi
exec node --test --test-concurrency=3 ./*.test.mjs
