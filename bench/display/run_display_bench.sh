#!/usr/bin/env bash
# The display figures in one run, under a private Xvfb when no display is set: one
# 1080p picture presented into 1080p memory and X11 windows beside a memcpy of its RGB32
# pixels; a small present beside threads presenting large ones; 16 D1 ports into CIF
# windows and 4 1080p ports into 720p windows, each into memory windows and into X11
# windows made by the client, with the X server's CPU beside them. CPU times (the process's own and the server's from /proc), not wall
# times, so that the machine's other load counts as little as it can; the load average
# is printed before and after.
#
#   bench/display/run_display_bench.sh [ROUNDS]
#
# The ports benchmark runs ROUNDS times (default 3), memory and X11 cases alternating
# within each round, and the least CPU share of each case is taken.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
rounds=${1:-3}
cmake --build "$build" --target bench_display bench_display_ports -j 6 >/dev/null
# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
tavlo_ensure_display run_display_bench

work=$(mktemp -d)
trap 'rm -rf "$work"; tavlo_stop_xvfb' EXIT
counter() {
  awk -v name="\"name\": \"$2\"," -v key="\"$3\":" '
    index($0, name) { inside = 1 }
    inside && $1 == key { v = $2; sub(/,$/, "", v); printf "%.4f\n", v + 0; exit }' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The least of a counter over the rounds.
least() {
  for f in "$work"/ports*.json; do counter "$f" "$1" "$2"; done | sort -g | head -1
}

echo "load before: $(cat /proc/loadavg) on $(nproc) processors"
"$build/bench/display/bench_display" --benchmark_filter='PresenterFrame|Memcpy|PresentBeside' \
  --benchmark_format=json >"$work/frame.json"
for round in $(seq "$rounds"); do
  "$build/bench/display/bench_display_ports" --benchmark_format=json >"$work/ports$round.json"
done
echo "load after: $(cat /proc/loadavg)"

# one_pass 0: the copy into the picture surface, then the present; 1: the play thread's
# present in one pass from the picture's planes.
# gap_us 0: each picture presented as soon as the last one is; 5000: 5 ms apart, as a
# port shows them (40 ms at 25 fps), so that the server has read the last one. Each
# against the memcpy at the same pace.
for sequence in "0 0" "1 0" "1 5000"; do
  read -r pass gap <<<"$sequence"
  memcpy=$(counter "$work/frame.json" "Memcpy1080pRgb32/gap_us:$gap/process_time" cpu_time)
  memory=$(counter "$work/frame.json" "PresenterFrame/window_w:1920/h:1080/one_pass:$pass/gap_us:$gap/process_time" cpu_time)
  x11=$(counter "$work/frame.json" "PresenterFrameX11/window_w:1920/h:1080/one_pass:$pass/gap_us:$gap/process_time" cpu_time)
  server=$(counter "$work/frame.json" "PresenterFrameX11/window_w:1920/h:1080/one_pass:$pass/gap_us:$gap/process_time" server_ms_per_picture)
  printf '1080p into a 1080p window (one pass %s, %s us apart), CPU us: memcpy %.0f, memory window %.0f (%sx), X11 window %.0f (%sx; goal <= 1.5), X server %.0f\n' \
    "$pass" "$gap" "$memcpy" "$memory" "$(ratio "$memory" "$memcpy")" "$x11" "$(ratio "$x11" "$memcpy")" \
    "$(awk -v s="$server" 'BEGIN { print s * 1000 }')"
done

for gap in 0 5000; do
  alone="PresentBesideLargeOnes/others:0/gap_us:$gap/iterations:500/manual_time"
  beside="PresentBesideLargeOnes/others:3/gap_us:$gap/iterations:500/manual_time"
  printf 'a CIF present into an X11 window, %s us apart, wall us: alone %.0f (longest %.0f), beside 3 threads presenting 1080p %.0f (longest %.0f)\n' \
    "$gap" "$(counter "$work/frame.json" "$alone" real_time)" "$(counter "$work/frame.json" "$alone" longest_us)" \
    "$(counter "$work/frame.json" "$beside" real_time)" "$(counter "$work/frame.json" "$beside" longest_us)"
done

case_name() { echo "BM_PortsPlaying/ports:$1/picture:$2/window:$3/x11:$4/iterations:2/manual_time"; }
for c in "16 0 1 16 D1 ports into CIF windows" "4 3 2 4 1080p ports into 720p windows"; do
  set -- $c
  mem=$(case_name "$1" "$2" "$3" 0)
  xw=$(case_name "$1" "$2" "$3" 1)
  shift 3
  m=$(least "$mem" client_cpu_share)
  x=$(least "$xw" client_cpu_share)
  s=$(least "$xw" server_cpu_share)
  printf '%s at 25 fps, least of %d rounds: memory windows %.3f of one core, %.2f pictures/s per port; X11 windows %.3f (ratio %s), %.2f pictures/s per port, X server %.3f, together %.3f\n' \
    "$*" "$rounds" "$m" "$(least "$mem" pictures_per_port_per_s)" "$x" "$(ratio "$x" "$m")" \
    "$(least "$xw" pictures_per_port_per_s)" "$s" \
    "$(awk -v a="$x" -v b="$s" 'BEGIN { print a + b }')"
done
