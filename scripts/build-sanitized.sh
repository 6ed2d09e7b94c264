#!/usr/bin/env bash
# Configures and builds the libraries and tests (no benchmarks) in
# ./build-sanitize, Debug, with AddressSanitizer and UndefinedBehaviorSanitizer,
# float-to-integer conversions out of range included; any undefined behaviour
# stops the program (-fno-sanitize-recover).
set -euo pipefail
cd "$(dirname "$0")/.."
. ./scripts/sanitizer-env.sh
build_dir=${QUARN_SANITIZE_BUILD_DIR:-build-sanitize}
flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DQUARN_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" "$@"
cmake --build "$build_dir" -j"${QUARN_JOBS:-$(nproc)}"
