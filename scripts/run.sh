#!/usr/bin/env bash
# Builds the program when it is missing or out of date, then starts Murmel on
# the current desktop. Arguments go to murmel (e.g. --debug, --start-hidden).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${MURMEL_BUILD_DIR:-build/release}
MURMEL_TARGET=murmel bash scripts/build.sh
exec "$build_dir/murmel" "$@"
