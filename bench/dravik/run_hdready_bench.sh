#!/usr/bin/env bash
# HD enhancement speed per 1080p frame, single-threaded, beside ffmpeg's
# unsharp and eq filters on the same frames in the same run.
#
#   bench/dravik/run_hdready_bench.sh [FRAMES]
#
# Makes FRAMES (default 50) raw 1920 x 1080 I420 frames of ffmpeg's testsrc2
# pattern, times bench_hdready on them (into a separate buffer and in place)
# and, three runs each (mean),
#   ffmpeg -threads 1 -filter_threads 1 -f rawvideo ... -i frames.yuv \
#     -vf unsharp=3:3:1,eq=contrast=1.2:saturation=1.2 -f null -
# and the same with -vf null (reading the frames alone), and prints
# milliseconds per frame for each, ffmpeg's filters alone (the difference)
# and the ratio of ours to theirs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
frames=${1:-50}

cmake --build "$build" --target bench_hdready -j 6 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25 \
  -frames:v "$frames" -pix_fmt yuv420p -f rawvideo "$work/frames.yuv" </dev/null

"$build/bench/dravik/bench_hdready" --frames="$work/frames.yuv" \
  --benchmark_filter='HDReady' --benchmark_format=json >"$work/ours.json"
# The fps counter of one benchmark of the JSON report, as milliseconds per frame.
ms_of() {
  awk -v want="\"$1\"," '
    $1 == "\"name\":" { name = $2 }
    $1 == "\"fps\":" && name == want { v = $2; sub(/,$/, "", v); printf "%.2f\n", 1000 / v; exit }
  ' "$work/ours.json"
}
separate=$(ms_of BM_HDReadySeparate/real_time)
inplace=$(ms_of BM_HDReadyInPlace/real_time)

# Mean wall time per frame of three ffmpeg runs with the filter graph given.
ffmpeg_ms() {
  local total=0 start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    ffmpeg -hide_banner -nostats -loglevel error -threads 1 -filter_threads 1 \
      -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$work/frames.yuv" -vf "$1" -f null - \
      </dev/null
    end=$(date +%s.%N)
    total=$(awk -v t="$total" -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", t + e - s }')
  done
  awk -v n="$frames" -v t="$total" 'BEGIN { printf "%.2f", 1000 * t / (3 * n) }'
}
theirs=$(ffmpeg_ms "unsharp=3:3:1,eq=contrast=1.2:saturation=1.2")
reading=$(ffmpeg_ms null)
filters=$(awk -v a="$theirs" -v b="$reading" 'BEGIN { printf "%.2f", a - b }')

printf 'frames: %d of 1920x1080 I420 (testsrc2), single-threaded\n' "$frames"
printf 'MIVO_HDReady_Yuv420 into a separate buffer: %s ms/frame\n' "$separate"
printf 'MIVO_HDReady_Yuv420 in place: %s ms/frame\n' "$inplace"
printf 'ffmpeg unsharp=3:3:1,eq=contrast=1.2:saturation=1.2: %s ms/frame\n' "$theirs"
printf 'ffmpeg -vf null (reading the frames): %s ms/frame\n' "$reading"
printf 'ffmpeg filters alone: %s ms/frame\n' "$filters"
awk -v a="$separate" -v b="$filters" 'BEGIN { printf "ratio (separate / filters alone): %.3f\n", a / b }'
