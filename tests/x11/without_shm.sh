#!/usr/bin/env bash
# Runs the X11 window tests against a private X server without the MIT-SHM extension,
# so that pictures take the inline XPutImage road.
set -euo pipefail
test_program=$1
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 0; }
for n in $(seq 140 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { disp=$n; break; }
done
Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp -extension MIT-SHM >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done
DISPLAY=":$disp" "$test_program"
