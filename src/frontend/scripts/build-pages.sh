#!/usr/bin/env bash
# Builds the two pages into the folder given as $1. Installs the npm packages
# first when they are missing or older than the lock file, so a build tree of
# a fresh checkout needs nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$1
(
  # Two build trees of one checkout may get here at once.
  flock 9
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
  fi
) 9>.install.lock
node node_modules/typescript/bin/tsc --noEmit -p tsconfig.json
MURMEL_FRONTEND_DIST="$dist" node node_modules/vite/bin/vite.js build --logLevel warn
