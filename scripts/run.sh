#!/usr/bin/env bash
# Installs what is missing, builds, and starts quarn_isp ("Quarn Firmware
# Updater"); arguments go to the program (try -h for its switches).
#   scripts/run.sh [arguments]              quarn_isp
#   scripts/run.sh --sdi-ctrl [arguments]   quarn_sdi_ctrl ("Quarn SDI Camera Control")
#
# When QUARN_SERIAL_PORTS is not set, simulated SDI cameras (from
# tests/sim/demo_cameras.conf, or tests/sim/sdi_ctrl_cameras.conf for
# quarn_sdi_ctrl) are started on pseudo-terminals first and their device
# paths handed to the program; they stop when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${QUARN_BUILD_DIR:-build}
program="$build_dir/quarn_isp/quarn_isp"
cameras=tests/sim/demo_cameras.conf
if [ "${1:-}" = "--sdi-ctrl" ]; then
  shift
  program="$build_dir/camera_control/quarn_sdi_gui/quarn_sdi_ctrl"
  cameras=tests/sim/sdi_ctrl_cameras.conf
fi

if [ -z "${QUARN_SERIAL_PORTS:-}" ]; then
  paths_file=$(mktemp)
  "$build_dir/tests/sim/camsim" "$cameras" > "$paths_file" &
  camsim_pid=$!
  trap 'kill "$camsim_pid" 2>/dev/null; rm -f "$paths_file"' EXIT
  for _ in $(seq 50); do
    [ "$(wc -l < "$paths_file")" -ge "$(grep -c '^\[camera\]' "$cameras")" ] && break
    sleep 0.1
  done
  QUARN_SERIAL_PORTS=$(paste -sd: "$paths_file")
  export QUARN_SERIAL_PORTS
  echo "Simulated cameras on: $QUARN_SERIAL_PORTS"
fi
"$program" "$@"
