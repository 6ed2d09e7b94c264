#!/usr/bin/env bash
# Saves pictures of quarn_isp's main window (with simulated cameras and a
# generated firmware file), of its log page and of its window after a real
# search of the demo's cameras on all three links (all_links.png: the SDI,
# Camera Link and CoaXPress cameras of tests/sim/demo_cameras.conf; then
# demo_update.png and demo_update_rescan.png: its CoaXPress camera updated with
# its demo firmware file, and the rescan after it), and of quarn_sdi_ctrl's main
# window, log page, Color, Gamma/LUT, Output, Sync, Overlays, Window,
# Lens Control and Advanced pages (on the cameras of
# tests/sim/sdi_ctrl_cameras.conf),
# into the folder given as the argument, running the programs under a virtual
# X server.
#   scripts/screenshots.sh /tmp/quarn_shots
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 <output folder>" >&2
  exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
build_dir=${QUARN_BUILD_DIR:-build}
if [ ! -x "$build_dir/tests/quarn_isp/quarn_isp_screenshots" ] ||
   [ ! -x "$build_dir/tests/quarn_sdi_gui/quarn_sdi_ctrl_screenshots" ]; then
  ./scripts/install-deps.sh
  ./scripts/build.sh
fi
# A home of its own, so the pictures show a fresh log and the user's log is untouched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/tests/quarn_isp/quarn_isp_screenshots" "$out"
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/tests/quarn_sdi_gui/quarn_sdi_ctrl_screenshots" "$out"
ls -l "$out"/*.png
