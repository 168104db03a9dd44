# Shared by fuzz.sh and fuzz-campaign.sh (sourced, not run): the clang build of the
# libFuzzer targets, their list, and the sanitizer settings of a run.

# tavlo_fuzz_build BUILD_DIR JOBS
tavlo_fuzz_build() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVLO_FUZZ=ON >/dev/null
  cmake --build "$1" -j "$2"
}

# tavlo_fuzz_targets BUILD_DIR: the built target executables, one a line.
tavlo_fuzz_targets() {
  find "$1/fuzz" -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort
}

# tavlo_fuzz_seed_dirs BUILD_DIR NAME: the seed folders of a target, kept corpus
# first (it holds minimised files and, under crashes/, inputs of mended crashes).
tavlo_fuzz_seed_dirs() {
  local d
  for d in "fuzz/corpus/$2" "$1/seeds/$2"; do
    [ -d "$d" ] && echo "$d"
  done
  return 0
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
