#!/usr/bin/env bash
# The first command on a fresh Debian 12 machine: installs what is missing (the same
# installer as scripts/test.sh), builds the player and the recording writer, writes a
# 30 s sample recording (H.264 with moving content and a voice track) and plays it with
# tavlo-play: in a window when a display is set, headless otherwise. Either way a BMP
# snapshot of the sample is left behind, and its path is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${TAVLO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target tavlo-play tavlo_recwriter_cli
build=$(cd "$build" && pwd)

demo="$build/demo"
sample="$demo/sample.rec"
second=15
mkdir -p "$demo"
rm -f "$demo/sample-at-${second}s.bmp"
# 750 frames at 25 per second, a key frame every second, G.711 voice.
"$build/tools/recwriter/tavlo_recwriter_cli" "$sample" --video h264 --size 352x288 \
  --frames 750 --key-interval 25 --kind 3 --audio 1
echo "demo: sample recording $sample"

mode=(--headless)
if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
    mode=()
    echo "demo: playing in a window; keys: tavlo-play --help; q quits"
  else
    echo "demo: the display $DISPLAY cannot be opened; playing headless"
  fi
else
  echo "demo: no display; playing headless"
fi

# Snapshots are written into the player's working folder.
(cd "$demo" && "$build/examples/tavlo-play/tavlo-play" "${mode[@]}" --snapshot-at "$second" "$sample")
echo "demo: snapshot of second $second: $demo/sample-at-${second}s.bmp"
