#!/usr/bin/env bash
# CPU time per decoded frame of a one-slice 1920 x 1080 H.264 stream: this tree's
# bench_codec beside another build's (e.g. the main branch's), the same stream,
# runs alternating, each timed for the whole process (user + system).
#
#   bench/codec/run_codec_cpu.sh OTHER_BUILD_DIR [FRAMES] [ROUNDS]
#
# Prints the CPU milliseconds per frame of each (the median of ROUNDS runs) and
# their ratio, this tree over the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
other=${1:?the other build directory}
frames=${2:-300}
rounds=${3:-5}

cmake --build "$build" --target videoenc bench_codec -j 6 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/videoenc/videoenc" h264 1920x1080 "$frames" 50 25 1 \
  "$work/stream.h264" "$work/stream.sizes"

# CPU seconds of one run of a bench_codec (three decodes of the stream).
cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$1" --stream="$work/stream.h264" \
    --sizes="$work/stream.sizes" >/dev/null 2>&1
  awk '{ printf "%.4f\n", $1 + $2 }' "$work/time"
}
ours=()
theirs=()
for _ in $(seq "$rounds"); do
  ours+=("$(cpu "$build/bench/codec/bench_codec")")
  theirs+=("$(cpu "$other/bench/codec/bench_codec")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
a=$(median "${ours[@]}")
b=$(median "${theirs[@]}")
per() { awk -v s="$1" -v n="$frames" 'BEGIN { printf "%.3f", 1000 * s / (3 * n + 1) }'; }
printf 'stream: 1920x1080 H.264, one slice, %d frames; %d rounds\n' "$frames" "$rounds"
printf 'this tree: %s ms CPU per frame\n' "$(per "$a")"
printf 'other build: %s ms CPU per frame\n' "$(per "$b")"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio: %.3f\n", a / b }'
