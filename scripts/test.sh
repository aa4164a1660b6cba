#!/usr/bin/env bash
# Builds Pellora with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite.
# Desktop tests start their own virtual display (Xvfb) where they need one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PELLORA_TEST_BUILD:-build/test}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLORA_SANITIZE=ON -DPELLORA_WERROR=ON -DPELLORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
cd "$build"
ctest --output-on-failure --timeout 300 "$@"
