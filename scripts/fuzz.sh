#!/usr/bin/env bash
# Fuzzes every target under tests/fuzz for SECONDS each (default 60) with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, in a clang build of its own (build/fuzz), and prints the inputs run.
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>) and the inputs that once found
# a fault (tests/fuzz/regressions/<target>); what it learns is kept in build/fuzz/corpus between runs.
# A failing input is written to build/fuzz/artifacts/<target>/ and makes the script fail: fix the
# fault, then keep the input in tests/fuzz/regressions/<target>/ (every test build replays it).
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${PELLORA_FUZZ_BUILD:-build/fuzz}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(sed -n 's/^pellora_add_fuzzer(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt))
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLORA_FUZZ=ON -DPELLORA_GUI=OFF -DPELLORA_WERROR=ON -DPELLORA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${PELLORA_JOBS:-2}" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
printf '%-14s %8s %12s %10s\n' target seconds inputs "inputs/s"
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-$target.log"
  if "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" \
    >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-14s %8s %12s %10s %s\n' "$target" "$seconds" "${runs:-?}" "$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))" "$result"
  if [ "$result" != ok ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" >&2 || true
    echo "full log: $log" >&2
  fi
done
exit $status
