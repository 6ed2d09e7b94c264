#!/usr/bin/env bash
# Installs what is missing, builds, and starts quarn_isp ("Quarn Firmware
# Updater"); arguments go to the program (try -h for its switches).
#
# When QUARN_SERIAL_PORTS is not set, simulated SDI cameras from
# tests/sim/demo_cameras.conf are started on pseudo-terminals first and their
# device paths handed to the program; they stop when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${QUARN_BUILD_DIR:-build}

if [ -z "${QUARN_SERIAL_PORTS:-}" ]; then
  paths_file=$(mktemp)
  "$build_dir/tests/sim/camsim" tests/sim/demo_cameras.conf > "$paths_file" &
  camsim_pid=$!
  trap 'kill "$camsim_pid" 2>/dev/null; rm -f "$paths_file"' EXIT
  for _ in $(seq 50); do
    [ "$(wc -l < "$paths_file")" -ge 3 ] && break
    sleep 0.1
  done
  QUARN_SERIAL_PORTS=$(paste -sd: "$paths_file")
  export QUARN_SERIAL_PORTS
  echo "Simulated cameras on: $QUARN_SERIAL_PORTS"
fi
"$build_dir/quarn_isp/quarn_isp" "$@"
