#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 30),
# seeded with the kept corpus (fuzz/corpus/<target>/) and the seeds made at build time.
# A crash, a leak or a sanitizer report fails the run; so does a build without targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=fuzz-common.sh
source scripts/fuzz-common.sh
seconds=${1:-30}
build=${TAVLO_FUZZ_BUILD_DIR:-build-fuzz}

tavlo_fuzz_build "$build" "$(nproc)"

mapfile -t targets < <(tavlo_fuzz_targets "$build")
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: SKIPPED: no fuzz target was built in $build (a failure of the build)" >&2
  exit 1
fi

for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  mapfile -t seeds < <(tavlo_fuzz_seed_dirs "$build" "$name")
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=1 "$corpus" "${seeds[@]}" 2>"$build/$name.log" \
    || { tail -n 60 "$build/$name.log"; echo "fuzz: $name failed"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/$name.log" | sed "s/^/fuzz: $name /" || true
done
