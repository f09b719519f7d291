#!/usr/bin/env bash
# Configures and builds. Environment:
#   MURMEL_BUILD_DIR  build folder (default build/release)
#   MURMEL_SANITIZE   ON for the AddressSanitizer + UBSan build
#   MURMEL_WERROR     ON to make warnings in our code errors (CI)
#   MURMEL_BUILD_BENCH OFF to leave out the benchmarks
#   MURMEL_LINE_TABLES ON for line tables only instead of full debug information (CI)
#   MURMEL_TARGET     build only this target (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${MURMEL_BUILD_DIR:-build/release}
jobs=${MURMEL_JOBS:-$(nproc)}
# ccache: paths relative to the checkout, so a fresh clone in another folder
# still hits the cache of earlier builds on this machine.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMURMEL_SANITIZE="${MURMEL_SANITIZE:-OFF}" \
  -DMURMEL_WERROR="${MURMEL_WERROR:-OFF}" \
  -DMURMEL_BUILD_BENCH="${MURMEL_BUILD_BENCH:-ON}" \
  -DMURMEL_LINE_TABLES="${MURMEL_LINE_TABLES:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$jobs" ${MURMEL_TARGET:+--target "$MURMEL_TARGET"}
