#!/usr/bin/env bash
# Decoding speed of the player's video decoder library beside the ffmpeg command
# line on the same stream with the same thread count.
#
#   bench/codec/run_codec_bench.sh [FRAMES] [SLICES]
#
# Builds a 1920 x 1080 H.264 stream (default 500 frames, a key frame every 50,
# as many slices as decoder threads) with videoenc, times bench_codec and
#   ffmpeg -threads N -i stream.h264 -f null -
# (three runs each, mean), and prints both rates in frames per second and their
# ratio. N is the decoder library's own thread count for 1080p.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
frames=${1:-500}
threads=$(nproc)
[ "$threads" -gt 16 ] && threads=16
slices=${2:-$threads}

cmake --build "$build" --target videoenc bench_codec -j 8 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/videoenc/videoenc" h264 1920x1080 "$frames" 50 25 "$slices" \
  "$work/stream.h264" "$work/stream.sizes"

"$build/bench/codec/bench_codec" --stream="$work/stream.h264" --sizes="$work/stream.sizes" \
  --benchmark_format=json >"$work/ours.json"
# One counter of the JSON report, as a plain number.
counter() {
  awk -v key="\"$1\":" '$1 == key { v = $2; sub(/,$/, "", v); printf "%.1f\n", v + 0; exit }' \
    "$work/ours.json"
}
ours=$(counter fps)
used=$(counter decoder_threads)
used=${used%.*}

total=0
for _ in 1 2 3; do
  start=$(date +%s.%N)
  ffmpeg -hide_banner -nostats -loglevel error -threads "$used" -i "$work/stream.h264" \
    -f null - </dev/null
  end=$(date +%s.%N)
  total=$(awk -v t="$total" -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", t + e - s }')
done
theirs=$(awk -v n="$frames" -v t="$total" 'BEGIN { printf "%.1f", 3 * n / t }')

printf 'stream: 1920x1080 H.264, %d frames, %d slices; %d decoder threads\n' \
  "$frames" "$slices" "$used"
printf 'Mivo_Dec_Frame: %.1f frames/s\n' "$ours"
printf 'ffmpeg -threads %d: %s frames/s\n' "$used" "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio: %.3f\n", a / b }'
