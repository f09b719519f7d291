#!/usr/bin/env bash
# Builds and runs every benchmark under bench/, printing their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${MURMEL_BUILD_DIR:-build/release}
for b in $(find "$build_dir/bench" -type f -executable -name '*_bench' | sort); do
  echo "== $b"
  "$b" "$@"
done
