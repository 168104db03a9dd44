#!/usr/bin/env bash
# The long fuzz campaign, outside CI: every libFuzzer target (or the targets named)
# for MINUTES each (default 30), all at once, one fuzzing process per target, each
# pinned to a processor of its own (at most 7 processors in all). A crash does not
# stop a target: libFuzzer's fork mode keeps the input and goes on. Afterwards each
# target's corpus is merged and minimised into fuzz/corpus/<target>/ (the seeds of
# the smoke run; files under its crashes/ folder are kept as they are) and the
# figures are printed: executions, coverage (cov, ft), crashes, the kept corpus.
#
#   scripts/fuzz-campaign.sh [MINUTES] [TARGET...]
#
# TAVLO_FUZZ_CPUS (e.g. "8-14" or "3,5,7") chooses the processors; by default the
# last ones of the machine. Exits 1 when a target crashed, leaked or hung.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=fuzz-common.sh
source scripts/fuzz-common.sh
minutes=${1:-30}
[ $# -gt 0 ] && shift
build=${TAVLO_FUZZ_BUILD_DIR:-build-fuzz}
camp="$build/campaign"
seconds=$((minutes * 60))
max_cpus=7

# Processors: an explicit list, else the last ones of this process's affinity.
cpu_list() {
  local list=$1 part a b
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      a=${part%-*}; b=${part#*-}
      seq "$a" "$b"
    else
      echo "$part"
    fi
  done
}
mapfile -t cpus < <(cpu_list "${TAVLO_FUZZ_CPUS:-$(taskset -cp $$ | sed 's/.*: //')}")

tavlo_fuzz_build "$build" "$max_cpus"
mapfile -t all < <(tavlo_fuzz_targets "$build")
targets=()
if [ $# -eq 0 ]; then
  targets=("${all[@]}")
else
  for want in "$@"; do
    found=
    for t in "${all[@]}"; do [ "$(basename "$t")" = "$want" ] && found=$t; done
    [ -n "$found" ] || { echo "fuzz-campaign: no target $want" >&2; exit 1; }
    targets+=("$found")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-campaign: SKIPPED: no fuzz target was built in $build" >&2
  exit 1
fi
if [ ${#targets[@]} -gt $max_cpus ] || [ ${#targets[@]} -gt ${#cpus[@]} ]; then
  echo "fuzz-campaign: ${#targets[@]} targets, but at most $max_cpus processors" \
       "(${#cpus[@]} given) may be used: name fewer targets" >&2
  exit 1
fi
# The last processors of the list, one per target.
cpus=("${cpus[@]: -${#targets[@]}}")

# fuzz_one TARGET CPU: the campaign of one target, in fork mode with one worker.
fuzz_one() {
  local t=$1 cpu=$2 name dir
  name=$(basename "$t")
  dir="$camp/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  mapfile -t seeds < <(tavlo_fuzz_seed_dirs "$build" "$name")
  # A job may outlast the total time by its own length (at most 300 s).
  timeout --kill-after=30 $((seconds + 900)) \
    taskset -c "$cpu" "$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" "${seeds[@]}" \
      >"$dir/fuzz.log" 2>&1 || echo "fuzz-campaign: $name ended with status $?" >>"$dir/status"
}

# minimise_one TARGET CPU: merges the campaign's corpus and the kept one into a
# minimal set beyond the build's seeds, then replaces the kept files with it.
minimise_one() {
  local t=$1 cpu=$2 name dir kept f
  name=$(basename "$t")
  dir="$camp/$name"
  kept="fuzz/corpus/$name"
  rm -rf "$dir/merged" "$dir/kept-before"
  mkdir -p "$dir/merged" "$dir/kept-before" "$kept"
  # The seeds go in first, so that only what adds to them is taken.
  if [ -d "$build/seeds/$name" ]; then
    for f in "$build/seeds/$name"/*; do [ -f "$f" ] && cp "$f" "$dir/merged/seed~$(basename "$f")"; done
  fi
  for f in "$kept"/*; do [ -f "$f" ] && cp "$f" "$dir/kept-before/"; done
  taskset -c "$cpu" "$t" -merge=1 -timeout=10 -rss_limit_mb=4096 \
    "$dir/merged" "$dir/kept-before" "$dir/corpus" >"$dir/merge.log" 2>&1 \
    || { tail -n 30 "$dir/merge.log"; echo "fuzz-campaign: merge of $name failed" >&2; return 1; }
  rm -f "$dir/merged"/seed~*
  find "$kept" -maxdepth 1 -type f -delete
  cp "$dir/merged"/* "$kept/" 2>/dev/null || true
  # The coverage that the smoke run starts from.
  mapfile -t seeds < <(tavlo_fuzz_seed_dirs "$build" "$name")
  taskset -c "$cpu" "$t" -runs=0 -timeout=10 -rss_limit_mb=4096 "${seeds[@]}" \
    >"$dir/replay.log" 2>&1 || true
}

echo "fuzz-campaign: ${#targets[@]} targets for $minutes min each on processors ${cpus[*]}"
for i in "${!targets[@]}"; do
  rm -f "$camp/$(basename "${targets[$i]}")/status"
  fuzz_one "${targets[$i]}" "${cpus[$i]}" &
done
wait
for i in "${!targets[@]}"; do
  minimise_one "${targets[$i]}" "${cpus[$i]}" &
done
wait

# Figures: executions, cov and ft from the fork mode's last report line (summed over
# its jobs); smoke-cov is cov/ft of one pass over the kept corpus and the seeds.
status=0
printf '%-18s %12s %7s %7s %8s %8s %6s %9s %7s %7s\n' target executions cov ft \
  crashes timeouts ooms kept-files kept-kB smoke-cov
for t in "${targets[@]}"; do
  name=$(basename "$t")
  dir="$camp/$name"
  last=$(grep -E '^#[0-9]+: cov: ' "$dir/fuzz.log" | tail -n 1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
  crashes=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' \) | wc -l)
  timeouts=$(find "$dir/artifacts" -type f -name 'timeout-*' | wc -l)
  ooms=$(find "$dir/artifacts" -type f -name 'oom-*' | wc -l)
  files=$(find "fuzz/corpus/$name" -maxdepth 1 -type f | wc -l)
  kb=$(du -sk --apparent-size "fuzz/corpus/$name" | cut -f1)
  smoke=$(grep -E 'INITED cov: ' "$dir/replay.log" | tail -n 1 | sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/\1\/\2/' || true)
  printf '%-18s %12s %7s %7s %8s %8s %6s %9s %7s %7s\n' "$name" "${execs:-?}" "${cov:-?}" \
    "${ft:-?}" "$crashes" "$timeouts" "$ooms" "$files" "$kb" "${smoke:-?}"
  [ -f "$dir/status" ] && cat "$dir/status"
  if [ $((crashes + timeouts + ooms)) -gt 0 ]; then
    status=1
    find "$dir/artifacts" -type f | sed 's/^/  /'
  fi
done
echo "fuzz-campaign: kept corpus $(du -sh --apparent-size fuzz/corpus | cut -f1) in all; logs in $camp/"
exit $status
