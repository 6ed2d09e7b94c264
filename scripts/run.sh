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
# For quarn_isp the same camera file also gives simulated Camera Link and
# CoaXPress cameras, served by the stand-in serial library and GenTL producer
# of the build (TESSEL_API_PATH_X64, GENICAM_GENTL64_PATH; each left alone
# when already set), and, unless QUARN_PATH_X64 is set, a demo installation
# folder whose "Firmware" folder holds a generated firmware file for each
# demo camera's model. The demo's cameras take flash pages at their line's
# pace, so an update takes 10 to 30 seconds; QUARN_SIM_LINE_RATE=no makes
# them take pages as fast as they come.
# For quarn_sdi_ctrl, when QUARN_PATH_X64 is not set, a demo installation
# folder with four generated LUT files ("Lut/1_*.lut" to "Lut/4_*.lut") and
# one RGB LUT file for the 4K camera ("Lut/Rgb_Warm.lut") is made for the
# run, so that the LUT uploads and the administration window ("--sdi-ctrl
# -a") have tables to write.
#
# It builds only what it runs: the two programs, the simulated cameras
# (camsim, the stand-in serial library and GenTL producer) and the demo's
# firmware tool; ./scripts/test.sh builds the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
echo "Building the programs and the simulated cameras (the tests and benchmarks are left to ./scripts/test.sh) ..."
QUARN_BUILD_TARGETS="quarn_isp quarn_sdi_ctrl camsim camsim_clserial QuarnSim quarn_demo_firmware" \
  ./scripts/build.sh
build_dir=${QUARN_BUILD_DIR:-build}
program="$build_dir/quarn_isp/quarn_isp"
cameras=tests/sim/demo_cameras.conf
if [ "${1:-}" = "--sdi-ctrl" ]; then
  shift
  program="$build_dir/camera_control/quarn_sdi_gui/quarn_sdi_ctrl"
  cameras=tests/sim/sdi_ctrl_cameras.conf
fi

demo_dir=""
camsim_pid=""
paths_file=""
trap '[ -n "$camsim_pid" ] && kill "$camsim_pid" 2>/dev/null; rm -rf "$paths_file" "$demo_dir"' EXIT
if [ "$cameras" = tests/sim/sdi_ctrl_cameras.conf ] && [ -z "${QUARN_PATH_X64:-}" ]; then
  demo_dir=$(mktemp -d)
  mkdir "$demo_dir/Lut"
  # name line, then "input,output" for the 1024 inputs
  for lut in "1 Linear 1" "2 Negative 0" "3 Gamma-0.45 0.45" "4 Contrast 2"; do
    set -- $lut "$@"
    awk -v name="$2" -v kind="$1" -v p="$3" 'BEGIN {
      print name
      for (i = 0; i < 1024; i++) {
        x = i / 1023
        if (kind == 1) y = x
        else if (kind == 2) y = 1 - x
        else if (kind == 3) y = x ^ p
        else y = (x < 0.5) ? 0.5 * (2 * x) ^ p : 1 - 0.5 * (2 - 2 * x) ^ p
        printf "%d,%d\n", i, int(1023 * y + 0.5)
      }
    }' > "$demo_dir/Lut/$1_$2.lut"
    shift 3
  done
  # An RGB LUT for the 4K camera's RGB tables: name line, then
  # "plane,input,output" with plane R, G or B; an input a plane does not
  # list keeps its own level (here green). Red is raised, blue lowered.
  awk 'BEGIN {
    print "Warm"
    for (i = 0; i < 1024; i++) {
      r = int(1.1 * i + 0.5)
      printf "R,%d,%d\n", i, (r > 1023 ? 1023 : r)
      printf "B,%d,%d\n", i, int(0.9 * i + 0.5)
    }
  }' > "$demo_dir/Lut/Rgb_Warm.lut"
  export QUARN_PATH_X64="$demo_dir"
  echo "Demo LUT files in: $demo_dir/Lut"
fi

if [ "$cameras" = tests/sim/demo_cameras.conf ] && [ -z "${QUARN_SERIAL_PORTS:-}" ]; then
  # The demo's Camera Link and CoaXPress cameras: the stand-ins read the
  # camera file that QUARN_SIM_CONFIG names.
  build_path=$(cd "$build_dir" && pwd)
  export QUARN_SIM_CONFIG="$PWD/$cameras"
  export TESSEL_API_PATH_X64="${TESSEL_API_PATH_X64:-$build_path/tests/sim/clserial}"
  export GENICAM_GENTL64_PATH="${GENICAM_GENTL64_PATH:-$build_path/tests/sim/gentl/producer}"
  if [ -z "$demo_dir" ]; then
    demo_dir=$(mktemp -d)
  fi
  if [ -z "${GENICAM_ROOT_V2_4:-}" ]; then
    mkdir -p "$demo_dir/GenICam"
    export GENICAM_ROOT_V2_4="$demo_dir/GenICam"
  fi
  if [ -z "${GENICAM_CACHE_V2_4:-}" ]; then
    mkdir -p "$demo_dir/GenICamCache"
    export GENICAM_CACHE_V2_4="$demo_dir/GenICamCache"
  fi
  if [ -z "${QUARN_PATH_X64:-}" ]; then
    "$build_dir/tests/quarn_isp/quarn_demo_firmware" "$cameras" "$demo_dir/Firmware" > /dev/null
    export QUARN_PATH_X64="$demo_dir"
    echo "Demo firmware files in: $demo_dir/Firmware"
  fi
fi

if [ -z "${QUARN_SERIAL_PORTS:-}" ]; then
  paths_file=$(mktemp)
  "$build_dir/tests/sim/camsim" "$cameras" > "$paths_file" &
  camsim_pid=$!
  # camsim serves the file's RS-232 cameras (sections without another interface).
  serial_cameras=$(awk '/^\[camera\]/ { n++; other[n] = 0 }
    /^[ \t]*interface[ \t]*=/ && !/rs232/ { other[n] = 1 }
    END { c = 0; for (i = 1; i <= n; i++) if (!other[i]) c++; print c }' "$cameras")
  for _ in $(seq 50); do
    [ "$(wc -l < "$paths_file")" -ge "$serial_cameras" ] && break
    sleep 0.1
  done
  QUARN_SERIAL_PORTS=$(paste -sd: "$paths_file")
  export QUARN_SERIAL_PORTS
  echo "Simulated cameras on: $QUARN_SERIAL_PORTS"
fi
"$program" "$@"
