#!/usr/bin/env bash
# A Camera Link search (a camera already at 460800 baud, and a port without a
# camera) measured with two builds of bench_camera_port in one run, their
# rounds interleaved so that both see the same load on the machine. Prints
# each round's mean search time and, at the end, each build's median.
# Usage: bench/camera_port/compare_search.sh NEW_BENCH OLD_BENCH [ROUNDS]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 NEW_BENCH OLD_BENCH [ROUNDS]" >&2
  exit 2
fi
declare -A bench=([new]=$1 [old]=$2)
rounds=${3:-5}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq 1 "$rounds"); do
  for build in new old; do
    # CSV rows: name,iterations,real_time,cpu_time,time_unit,...
    "${bench[$build]}" --benchmark_filter='BM_CameraLinkSearch' --benchmark_format=csv 2>/dev/null |
      awk -F, -v build="$build" -v round="$round" '
        /^"BM_CameraLinkSearch/ {
          kind = ($1 ~ /empty:1/) ? "empty port" : "camera at 460800"
          printf "%s\t%s\t%d\t%.0f\n", build, kind, round, $3
        }' | tee -a "$results"
  done
done
echo "median search time (ms) over $rounds rounds:"
for kind in "camera at 460800" "empty port"; do
  for build in old new; do
    median=$(awk -F'\t' -v b="$build" -v k="$kind" '$1 == b && $2 == k { print $4 }' "$results" |
      sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    printf "  %-17s %-4s %s\n" "$kind" "$build" "$median"
  done
done
