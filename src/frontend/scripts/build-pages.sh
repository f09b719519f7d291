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
# The logo pictures are drawn from the committed SVG sources.
generated=$(dirname "$dist")/generated
mkdir -p "$generated"
rsvg-convert -w 79 -h 80 src/main/logo/logo.svg -o "$generated/logo.png"
rsvg-convert -w 79 -h 80 src/main/logo/logo-dark.svg -o "$generated/logo-dark.png"
node node_modules/typescript/bin/tsc --noEmit -p tsconfig.json
MURMEL_FRONTEND_DIST="$dist" MURMEL_FRONTEND_GENERATED="$generated" node node_modules/vite/bin/vite.js build --logLevel warn
# The bridge double for the browser tests, beside the page set (never in it).
MURMEL_FRONTEND_DOUBLE=$(dirname "$dist")/double node node_modules/vite/bin/vite.js build --config vite.double.config.ts --logLevel warn
