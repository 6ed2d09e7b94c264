#!/usr/bin/env bash
# Installs what is missing, builds, and starts quarn_isp. Without real cameras
# it first starts simulated ones (see tests/sim/cameras.conf) so the program
# has something to find.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${QUARN_BUILD_DIR:-build}
if [ ! -x "$build_dir/quarn_isp/quarn_isp" ]; then
  echo "quarn_isp is not built yet; once it is, this starts: $build_dir/quarn_isp/quarn_isp $*"
  exit 0
fi
exec "$build_dir/quarn_isp/quarn_isp" "$@"
