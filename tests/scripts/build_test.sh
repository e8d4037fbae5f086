#!/usr/bin/env bash
# scripts/build and scripts/test on a copy of them, with stand-ins for scripts/setup, cmake and
# ctest that write down how they were called: the job count goes to the build (and to the
# tests), every other argument to CMake's configure step.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$src/scripts/build" "$src/scripts/test" "$work/tree/scripts/"
printf '#!/bin/sh\n' >"$work/tree/scripts/setup"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$work/bin/$tool"
done
chmod +x "$work/bin/"* "$work/tree/scripts/"*
tree=$(cd "$work/tree" && pwd)
b=$work/b
export PATH="$work/bin:$PATH" CALLS="$work/calls" BUILD_DIR="$b"
unset CMAKE_BUILD_PARALLEL_LEVEL BUILD_TYPE
configure="cmake -S $tree -B $b -DCMAKE_BUILD_TYPE=RelWithDebInfo"
failed=0

# expect NAME EXIT-STATUS CALLS -- COMMAND...: runs the command and compares.
expect() {
  local name=$1 want_rc=$2 want=$3
  shift 4
  : >"$CALLS"
  local rc=0
  "$@" 2>"$work/err" || rc=$?
  local got
  got=$(cat "$CALLS")
  if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
    printf 'FAIL %s: exit %s (wanted %s)\n called:\n%s\n wanted:\n%s\n stderr:\n%s\n' \
      "$name" "$rc" "$want_rc" "$got" "$want" "$(cat "$work/err")"
    failed=1
  fi
}

expect "build -j4 with CMake options" 0 \
  "$configure -DDS_SANITIZE=ON -DDS_BENCH=OFF
cmake --build $b -j 4" -- "$tree/scripts/build" -j4 -DDS_SANITIZE=ON -DDS_BENCH=OFF
expect "build -j 3" 0 "$configure
cmake --build $b -j 3" -- "$tree/scripts/build" -j 3
expect "build with CMAKE_BUILD_PARALLEL_LEVEL" 0 "$configure
cmake --build $b -j 5" -- env CMAKE_BUILD_PARALLEL_LEVEL=5 "$tree/scripts/build"
expect "build -jx is refused" 2 "" -- "$tree/scripts/build" -jx
grep -qF "scripts/build: -j takes a job count from 1, not 'x'" "$work/err" ||
  { echo "FAIL build -jx: the message"; failed=1; }
expect "build -j0 is refused" 2 "" -- "$tree/scripts/build" -j0
expect "test -j2 with a CMake option" 0 "$configure -DDS_SANITIZE=ON
cmake --build $b -j 2
ctest --test-dir $b --output-on-failure -j 2" -- "$tree/scripts/test" -j2 -DDS_SANITIZE=ON
expect "test as CI calls it" 0 "$configure -DDS_SANITIZE=ON -DDS_BENCH=OFF
cmake --build $b -j 3
ctest --test-dir $b --output-on-failure -j 3" -- \
  env CMAKE_BUILD_PARALLEL_LEVEL=3 "$tree/scripts/test" -DDS_SANITIZE=ON -DDS_BENCH=OFF
exit "$failed"
