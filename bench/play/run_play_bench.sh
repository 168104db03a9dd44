#!/usr/bin/env bash
# Decode-callback play of a 1080p H.264 recording through the player's exports beside
# the ffmpeg command line decoding the same elementary stream, in the same run; then
# sixteen D1 ports playing into memory windows.
#
#   bench/play/run_play_bench.sh [ROUNDS]
#
# One slice: CPU time per frame against ffmpeg -threads 1. Eight slices: wall time per
# frame against ffmpeg with the decoder library's thread count (with the frame and slice
# threads ffmpeg chooses, and with slice threads only). The player's runs and ffmpeg's
# (its own -benchmark figures: user + system CPU, real time) alternate for ROUNDS
# rounds (default 3), and the best of each is compared, the machine being shared.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
rounds=${1:-3}
cmake --build "$build" --target bench_play -j 8 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)
[ "$threads" -gt 16 ] && threads=16

# A counter of one benchmark of a JSON report.
counter() {
  awk -v name="\"name\": \"$2\"," -v key="\"$3\":" '
    index($0, name) { inside = 1 }
    inside && $1 == key { v = $2; sub(/,$/, "", v); printf "%.4f\n", v + 0; exit }' "$1"
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
# One ffmpeg -benchmark run: "cpu real" in seconds.
ffmpeg_run() {
  ffmpeg -hide_banner -nostats -benchmark "$@" -f null - </dev/null 2>&1 | grep '^bench: utime' |
    sed -E 's/.*utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s.*/\1 \2 \3/' |
    awk '{ printf "%.4f %.4f\n", $1 + $2, $3 }'
}

play1="BM_DecodeCallbackPlay/slices:1/iterations:3/manual_time"
play8="BM_DecodeCallbackPlay/slices:8/iterations:3/manual_time"
ours1="" ours8="" f1="" f8="" s8=""
for round in $(seq "$rounds"); do
  "$build/bench/play/bench_play" --es-dir="$work" --benchmark_filter=BM_DecodeCallbackPlay \
    --benchmark_format=json >"$work/round$round.json"
  ours1=$(least "$(counter "$work/round$round.json" "$play1" best_cpu_ms_per_frame)" "$ours1")
  ours8=$(least "$(counter "$work/round$round.json" "$play8" best_wall_ms_per_frame)" "$ours8")
  for _ in 1 2 3; do
    read -r cpu _ < <(ffmpeg_run -threads 1 -i "$work/es_1slice.h264")
    f1=$(least "$cpu" "$f1")
    read -r _ real < <(ffmpeg_run -threads "$threads" -i "$work/es_8slice.h264")
    f8=$(least "$real" "$f8")
    read -r _ real < <(ffmpeg_run -threads "$threads" -thread_type slice -i "$work/es_8slice.h264")
    s8=$(least "$real" "$s8")
  done
done
frames=$(counter "$work/round1.json" "$play1" frames)
per_frame() { awk -v t="$1" -v n="$frames" 'BEGIN { printf "%.3f", t * 1000 / n }'; }
theirs1=$(per_frame "$f1")
theirs8=$(per_frame "$f8")
slice8=$(per_frame "$s8")

"$build/bench/play/bench_play" --benchmark_filter=BM_PortsPlaying --benchmark_format=json \
  >"$work/ports.json"
ports_case() { echo "BM_PortsPlaying/ports:$1/picture:$2/window:$3/iterations:2/manual_time"; }

printf '1920x1080 H.264, %.0f frames, best of %d rounds\n' "$frames" "$rounds"
printf 'one slice, CPU ms/frame: player %.3f, ffmpeg -threads 1 %s, ratio %s (goal <= 1.1)\n' \
  "$ours1" "$theirs1" "$(awk -v a="$ours1" -v b="$theirs1" 'BEGIN { printf "%.3f", a / b }')"
printf 'eight slices, wall ms/frame: player %.3f, ffmpeg -threads %d %s, speed ratio %s (goal >= 0.95)\n' \
  "$ours8" "$threads" "$theirs8" "$(awk -v a="$ours8" -v b="$theirs8" 'BEGIN { printf "%.3f", b / a }')"
printf '  ffmpeg -threads %d -thread_type slice %s ms/frame, speed ratio %s\n' \
  "$threads" "$slice8" "$(awk -v a="$ours8" -v b="$slice8" 'BEGIN { printf "%.3f", b / a }')"
for c in "16 0 0 16 D1 ports into D1 windows (goal < 1)" \
         "16 0 1 16 D1 ports into CIF windows (goal < 1)" \
         "4 3 2 4 1080p ports into 720p windows (goal < 2)"; do
  set -- $c
  name=$(ports_case "$1" "$2" "$3")
  shift 3
  printf '%s at 25 fps: CPU %.3f of one core, %.2f pictures/s per port\n' "$*" \
    "$(counter "$work/ports.json" "$name" cpu_share_of_one_core)" \
    "$(counter "$work/ports.json" "$name" pictures_per_port_per_s)"
done
