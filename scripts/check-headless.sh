#!/usr/bin/env bash
# Builds the program without the window (-DPELLORA_GUI=OFF) as if Qt were not installed, checks that
# no Qt library is linked, and runs the tests that this build has (everything but the desktop kit).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PELLORA_HEADLESS_BUILD:-build/headless}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_GUI=OFF -DPELLORA_WERROR=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DPELLORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

exe="$build/app/pellora"
if ldd "$exe" | grep -i 'qt'; then
  echo "check-headless: $exe links Qt" >&2
  exit 1
fi
echo "check-headless: $exe links no Qt library"

cd "$build"
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
