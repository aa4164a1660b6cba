#!/usr/bin/env bash
# The reliability suite in one command: hostile input, load, kills and faults against the built
# program, then fuzzing, and in the long pass ThreadSanitizer too. Prints the figures it measures.
#
#   bash scripts/reliability.sh          short pass (CI): 10 s of load, 20 kills, the disk and
#                                        malformed-request runs, 10 s of fuzzing per target
#   bash scripts/reliability.sh long     long pass: 5 minutes of load, 20 kills on a Release build and
#                                        on the sanitizer build, 10 minutes of fuzzing per target, and
#                                        the ThreadSanitizer run with a minute of concurrent clients
#
# The short pass uses the optimised build without the window that scripts/check-headless.sh leaves
# in build/headless when there is one (CI runs that first), else a Release build of its own in
# build/reliability. Only loopback addresses are used; every run is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/.."
pass=${1:-short}
jobs=${PELLORA_JOBS:-2}

# Builds the program and the suite's test in a build folder, configuring a Release build when the
# folder has none yet, and runs the suite there.
run_suite() {
  local build=$1
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORA_GUI=OFF -DPELLORA_WERROR=ON \
      -DPELLORA_BUILD_BENCHMARKS=OFF >/dev/null
  fi
  cmake --build "$build" -j "$jobs" --target pellora reliability_test
  echo "== reliability suite on $build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
  "$build/tests/reliability/reliability_test" --gtest_brief=1
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
case "$pass" in
  short)
    build=build/reliability
    [ -f build/headless/CMakeCache.txt ] && build=build/headless
    PELLORA_SOAK_SECONDS=10 PELLORA_KILL_ROUNDS=20 run_suite "$build"
    bash scripts/fuzz.sh 10
    ;;
  long)
    PELLORA_SOAK_SECONDS=300 PELLORA_KILL_ROUNDS=20 run_suite build/reliability
    if [ ! -f build/test/CMakeCache.txt ]; then
      cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLORA_SANITIZE=ON -DPELLORA_WERROR=ON \
        -DPELLORA_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    PELLORA_SOAK_SECONDS=60 PELLORA_KILL_ROUNDS=20 run_suite build/test
    bash scripts/fuzz.sh 600
    bash scripts/tsan.sh 60
    ;;
  *)
    echo "usage: $0 [short|long]" >&2
    exit 2
    ;;
esac
echo "reliability: $pass pass passed"
