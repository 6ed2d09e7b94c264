#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest (each
# test alone, and each test program once whole); then builds the libraries
# and tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, in their own build folder) and runs the tests there too, so a
# memory fault or undefined behaviour in any library turns the run red.
# QUARN_SANITIZE=0 leaves the second run out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${QUARN_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600

if [ "${QUARN_SANITIZE:-1}" != "0" ]; then
  ./scripts/build-sanitized.sh
  . ./scripts/sanitizer-env.sh
  # Each test program ran whole above already; whole again here would add a
  # third to this run's time.
  ctest --test-dir "${QUARN_SANITIZE_BUILD_DIR:-build-sanitize}" --output-on-failure -j"$(nproc)" --timeout 600 \
    --label-exclude whole
fi
