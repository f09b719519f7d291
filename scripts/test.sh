#!/usr/bin/env bash
# Builds and runs the whole test suite (pass ctest arguments, e.g. -L audio).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${MURMEL_BUILD_DIR:-build/release}
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build_dir" --output-on-failure -j "${MURMEL_TEST_JOBS:-$(nproc)}" "$@"
