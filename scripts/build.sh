#!/usr/bin/env bash
# Configures and builds in ./build: everything (libraries, programs, tests,
# benchmarks), or only the targets named in QUARN_BUILD_TARGETS
# (space-separated) and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUARN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@"
if [ -n "${QUARN_BUILD_TARGETS:-}" ]; then
  # unquoted: one word per target
  cmake --build "$build_dir" -j"$(nproc)" --target $QUARN_BUILD_TARGETS
else
  cmake --build "$build_dir" -j"$(nproc)"
fi
