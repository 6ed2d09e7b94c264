#!/usr/bin/env bash
# Installs what is missing, builds, and starts quarn_isp ("Quarn Firmware
# Updater"); arguments go to the program (try -h for its switches).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${QUARN_BUILD_DIR:-build}
exec "$build_dir/quarn_isp/quarn_isp" "$@"
