#!/usr/bin/env bash
# Runs the X11 window tests against a private X server without the MIT-SHM extension,
# so that pictures take the inline XPutImage road. Exits 77 (skipped) when no such
# server can be started.
set -euo pipefail
test_program=$1
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
for n in $(seq 140 190); do
  { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -extension MIT-SHM >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    DISPLAY=":$n" "$test_program"
    exit $?
  fi
  # The number is taken by a server this shell cannot see: try the next one.
  xvfb_pid=""
done
echo "no X server without MIT-SHM could be started: skipped"
exit 77
