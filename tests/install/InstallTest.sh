#!/usr/bin/env bash
# The install test, one step per CTest test (see CMakeLists.txt):
#   prefix     installs the build into a prefix of its own, checks what is there and
#              writes a recording with the installed writer
#   elf        the installed libraries have their SONAME, no installed file has a
#              RUNPATH other than $ORIGIN-relative, and each finds the project's
#              libraries inside the prefix
#   pkgconfig  builds the client with pkg-config and runs it
#   cmake      builds the client with find_package(TavloPlaySDK) and runs it
#   cleanup    removes the prefix and the work folder
# Settings come in INSTALL_TEST_* variables. A step whose tool is missing exits 77
# (skipped).
set -euo pipefail
unset LD_LIBRARY_PATH

step=${1:?step}
build=$INSTALL_TEST_BUILD_DIR
prefix=$INSTALL_TEST_PREFIX
work=$INSTALL_TEST_WORK
libdir=$prefix/$INSTALL_TEST_LIBDIR
bindir=$prefix/$INSTALL_TEST_BINDIR
incdir=$prefix/$INSTALL_TEST_INCLUDEDIR
major=$INSTALL_TEST_SOVERSION
libs=(Tavlo_PlaySDK TavloPlatform)
read -r -a programs <<<"$INSTALL_TEST_PROGRAMS"
recording=$work/sample.rec
frames=50 # the client is told the totals: frames - 1

fail() { echo "install test: $*" >&2; exit 1; }
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "install test: skipped, no $tool"; exit 77; }
  done
}

# True when both paths lead to one existing file.
same_file() { [ -e "$1" ] && [ "$(realpath "$1")" = "$(realpath "$2")" ]; }

# Runs the client built at $1 on the recording; it must use the prefix's libraries.
run_client() {
  local client=$1 lib resolved
  for lib in "${libs[@]}"; do
    resolved=$(ldd "$client" | awk -v n="lib$lib.so.$major" '$1 == n { print $3 }')
    same_file "$resolved" "$libdir/lib$lib.so.$major" ||
      fail "$client takes lib$lib.so.$major from '${resolved:-nowhere}', not $libdir"
  done
  timeout 60 "$client" "$recording" $((frames - 1)) || fail "$client failed"
}

case "$step" in
prefix)
  need "$INSTALL_TEST_CMAKE"
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  "$INSTALL_TEST_CMAKE" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
  for f in "$incdir/Tavlo_PlaySDK.h" "$incdir/TavloPlatform.h" "$incdir/TavloTypes.h" \
           "$libdir/pkgconfig/tavlo-playsdk.pc" \
           "$libdir/cmake/TavloPlaySDK/TavloPlaySDKConfig.cmake" \
           "$libdir/cmake/TavloPlaySDK/TavloPlaySDKConfigVersion.cmake" \
           "$libdir/cmake/TavloPlaySDK/TavloPlaySDKTargets.cmake"; do
    [ -f "$f" ] || fail "missing $f"
  done
  # The link name leads to the SONAME, and that to the file.
  for lib in "${libs[@]}"; do
    [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.$major" ] ||
      fail "lib$lib.so is not a link to lib$lib.so.$major"
    target=$(readlink "$libdir/lib$lib.so.$major") ||
      fail "lib$lib.so.$major is not a link"
    [ -f "$libdir/$target" ] && [ ! -L "$libdir/$target" ] || fail "no file behind lib$lib.so.$major"
  done
  for p in "${programs[@]}"; do
    [ -x "$bindir/$p" ] || fail "missing program $bindir/$p"
  done
  # The installed writer makes the clients' recording.
  timeout 120 "$bindir/tavlo_recwriter_cli" "$recording" --video h264 --size 176x144 \
    --frames "$frames" --key-interval 25 --audio 1 || fail "the installed writer failed"
  [ -s "$recording" ] || fail "the installed writer wrote nothing"
  ;;

elf)
  need readelf ldd
  files=()
  for lib in "${libs[@]}"; do files+=("$libdir/$(readlink "$libdir/lib$lib.so.$major")"); done
  for p in "${programs[@]}"; do files+=("$bindir/$p"); done
  for f in "${files[@]}"; do
    dyn=$(readelf -d "$f") || fail "$f is not an ELF file"
    # Every RUNPATH or RPATH entry is relative to the file itself.
    paths=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' <<<"$dyn" | tr ':' '\n')
    while IFS= read -r entry; do
      [ -z "$entry" ] && continue
      case "$entry" in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) fail "$f has the search path $entry" ;;
      esac
    done <<<"$paths"
    if grep -q -F "$build" <<<"$dyn"; then fail "$f names the build tree"; fi
    # Whatever the project's libraries it needs, it finds them in the prefix.
    deps=$(ldd "$f") || fail "ldd $f failed"
    if grep -q 'not found' <<<"$deps"; then fail "$f misses $(grep 'not found' <<<"$deps" | tr -s ' \t\n' ' ')"; fi
    while read -r name _ resolved _; do
      case "$name" in
        libTavlo*) same_file "$resolved" "$libdir/$name" || fail "$f takes $name from $resolved" ;;
      esac
    done <<<"$deps"
  done
  for lib in "${libs[@]}"; do
    soname=$(readelf -d "$libdir/lib$lib.so.$major" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib has the SONAME '$soname'"
  done
  readelf -d "$libdir/libTavlo_PlaySDK.so.$major" |
    grep -q -F "Shared library: [libTavloPlatform.so.$major]" ||
    fail "the player does not need libTavloPlatform.so.$major"
  ;;

pkgconfig)
  need "$INSTALL_TEST_PKG_CONFIG" "$INSTALL_TEST_CC" ldd
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
  pc() { "$INSTALL_TEST_PKG_CONFIG" "$@" tavlo-playsdk; }
  [ "$(pc --modversion)" = "$INSTALL_TEST_VERSION" ] || fail "pkg-config gives version $(pc --modversion)"
  [ "$(pc --variable=libdir)" = "$libdir" ] || fail "pkg-config gives libdir $(pc --variable=libdir)"
  [ "$(pc --variable=includedir)" = "$incdir" ] ||
    fail "pkg-config gives includedir $(pc --variable=includedir)"
  out=$work/pkgconfig
  mkdir -p "$out"
  # shellcheck disable=SC2046,SC2086
  "$INSTALL_TEST_CC" -std=c99 -Wall -Wextra -Wpedantic -Werror $INSTALL_TEST_CLIENT_FLAGS $(pc --cflags) \
    "$INSTALL_TEST_CLIENT_DIR/InstallClient.c" -o "$out/InstallClient" \
    $(pc --libs) -Wl,-rpath,"$libdir" || fail "the client does not build with pkg-config"
  run_client "$out/InstallClient"
  ;;

cmake)
  need "$INSTALL_TEST_CMAKE" "$INSTALL_TEST_CC" ldd
  out=$work/cmake
  rm -rf "$out"
  "$INSTALL_TEST_CMAKE" -S "$INSTALL_TEST_CLIENT_DIR" -B "$out" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$INSTALL_TEST_CC" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $INSTALL_TEST_CLIENT_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$INSTALL_TEST_CLIENT_FLAGS" >"$out.log" 2>&1 ||
    { cat "$out.log" >&2; fail "the client's CMake project does not configure"; }
  found=$(sed -n 's/^TavloPlaySDK_DIR:PATH=//p' "$out/CMakeCache.txt")
  [ "$found" = "$libdir/cmake/TavloPlaySDK" ] || fail "find_package took the package in '$found'"
  "$INSTALL_TEST_CMAKE" --build "$out" >>"$out.log" 2>&1 ||
    { cat "$out.log" >&2; fail "the client does not build with CMake"; }
  run_client "$out/InstallClient"
  ;;

cleanup)
  rm -rf "$prefix" "$work"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
