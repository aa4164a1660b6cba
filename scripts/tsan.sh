#!/usr/bin/env bash
# Builds the concurrent parts with ThreadSanitizer (build/tsan, without the window) and runs their
# tests: the task store from many threads, the activity log and the console writer, the saver, the
# HTTP server and the request handler under concurrent clients, and the whole core at once with eight
# clients while the saver ticks (PELLORA_CONCURRENCY_SECONDS, default 3, sets how long). Any report
# fails the run.
#
#   bash scripts/tsan.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PELLORA_TSAN_BUILD:-build/tsan}
export PELLORA_CONCURRENCY_SECONDS=${1:-${PELLORA_CONCURRENCY_SECONDS:-3}}
tests=(store_test console_test task_saver_test http_server_test http_bounds_test request_handler_test concurrent_core_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_TSAN=ON -DPELLORA_GUI=OFF \
  -DPELLORA_WERROR=ON -DPELLORA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${PELLORA_JOBS:-2}" --target "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
status=0
for test in "${tests[@]}"; do
  binary=$(find "$build/tests" -name "$test" -type f -perm -u+x | head -n1)
  if "$binary" --gtest_brief=1 >"$build/$test.log" 2>&1; then
    echo "tsan: $test clean"
  else
    echo "tsan: $test FAILED (see $build/$test.log)"
    grep -E 'WARNING: ThreadSanitizer|SUMMARY|FAILED' "$build/$test.log" | head -20 || true
    status=1
  fi
done
grep -h "clients," "$build/concurrent_core_test.log" || true
exit $status
