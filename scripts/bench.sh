#!/usr/bin/env bash
# Installs what is missing (with OpenCV and libyuv, the primitives' peers),
# builds in Release and runs every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
QUARN_WITH_OPENCV=1 ./scripts/install-deps.sh
export QUARN_BUILD_DIR=${QUARN_BUILD_DIR:-build-bench}
CMAKE_BUILD_TYPE=Release ./scripts/build.sh
for b in "$QUARN_BUILD_DIR"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done
