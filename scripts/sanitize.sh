#!/usr/bin/env bash
# Builds the library and the whole test suite with a sanitizer and runs every test
# through CTest; any sanitizer report fails the test that met it.
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/sanitize.sh tsan   ThreadSanitizer (build-tsan/)
# Leaks and races inside third-party libraries are suppressed by the files in
# scripts/sanitizers/; nothing of the project's own is. The compiler is the
# system's g++ (clang 14 lacks C++20 features that the tests use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "${1:-}" in
  asan) sanitizer=address ;;
  tsan) sanitizer=thread ;;
  *) echo "usage: $0 asan|tsan" >&2; exit 2 ;;
esac
kind=$1
jobs=${TAVLO_JOBS:-$(nproc)}
build=${TAVLO_SANITIZE_BUILD_DIR:-build-$kind}
supp="$root/scripts/sanitizers"

# The options reach the test programs and the children they start. Test cases are
# listed when CTest runs, so that a report at a program's start shows there.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

# shellcheck source=xvfb.sh
source "$root/scripts/xvfb.sh"
tavlo_ensure_display sanitize

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLO_SANITIZE="$sanitizer" \
  -DTAVLO_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
cmake --build "$build" -j "$jobs"

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
