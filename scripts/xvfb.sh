# Sourced by the test scripts: tavlo_ensure_display starts a private Xvfb when no
# DISPLAY is set (for the X11 tests), exports DISPLAY and ends the server at exit.
# A display number can be taken by a server this shell cannot see (one in another
# mount namespace that shares the network namespace): Xvfb then exits at once, and
# the next number is tried.

tavlo_xvfb_pid=""
tavlo_stop_xvfb() { [ -n "$tavlo_xvfb_pid" ] && kill "$tavlo_xvfb_pid" 2>/dev/null || true; }

# Starts Xvfb on :$1; true once it accepts connections, false when it exits or
# does not come up within 10 seconds (it is ended then).
tavlo_start_xvfb() {
  Xvfb ":$1" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  tavlo_xvfb_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$tavlo_xvfb_pid" 2>/dev/null; then
      wait "$tavlo_xvfb_pid" 2>/dev/null || true
      tavlo_xvfb_pid=""
      return 1
    fi
    if [ -e "/tmp/.X11-unix/X$1" ] && DISPLAY=":$1" xdpyinfo >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  kill "$tavlo_xvfb_pid" 2>/dev/null || true
  wait "$tavlo_xvfb_pid" 2>/dev/null || true
  tavlo_xvfb_pid=""
  return 1
}

# $1: the script's name for messages.
tavlo_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  trap tavlo_stop_xvfb EXIT
  local first=90 last=130 n
  for n in $(seq "$first" "$last"); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    if tavlo_start_xvfb "$n"; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "$1: no private Xvfb would start on displays :$first to :$last" >&2
  return 1
}
