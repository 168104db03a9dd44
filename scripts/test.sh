#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything, runs the fuzz
# smoke and every test through CTest, then every test again with ASan and UBSan
# (scripts/sanitize.sh asan). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
build=${TAVLO_BUILD_DIR:-build}

# The X11 tests need a display: a private Xvfb when none is set.
# shellcheck source=xvfb.sh
source scripts/xvfb.sh
tavlo_ensure_display test.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

bash scripts/fuzz.sh "${TAVLO_FUZZ_SMOKE_SECONDS:-30}"

(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
TAVLO_JOBS=$jobs bash scripts/sanitize.sh asan
