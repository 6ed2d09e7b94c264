#!/usr/bin/env bash
# Configures and builds everything (libraries, programs, tests, benchmarks) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUARN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build_dir" -j"$(nproc)"
