#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything, runs the fuzz
# smoke and every test through CTest. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
build=${TAVLO_BUILD_DIR:-build}

# The X11 tests need a display; start a private Xvfb when none is set. A display
# number can be taken by a server this shell cannot see (one in another mount
# namespace that shares the network namespace): Xvfb then exits at once, and the
# next number is tried.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
# Starts Xvfb on :$1; true once it accepts connections, false when it exits or
# does not come up within 10 seconds (it is ended then).
start_xvfb() {
  Xvfb ":$1" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=""
      return 1
    fi
    if [ -e "/tmp/.X11-unix/X$1" ] && DISPLAY=":$1" xdpyinfo >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  return 1
}
if [ -z "${DISPLAY:-}" ]; then
  first=90 last=130
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    if start_xvfb "$n"; then
      export DISPLAY=":$n"
      break
    fi
  done
  if [ -z "${DISPLAY:-}" ]; then
    echo "test.sh: no private Xvfb would start on displays :$first to :$last" >&2
    exit 1
  fi
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

bash scripts/fuzz.sh "${TAVLO_FUZZ_SMOKE_SECONDS:-30}"

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
