#!/usr/bin/env bash
# Installs what Pellora needs, builds it and runs it. The task list (pellora.dat) and the settings
# (pellora.ini) live next to the executable, build/release/app/pellora.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=OFF
cmake --build build/release -j "$(nproc)"

exe=build/release/app/pellora
# The default port, 82, is below 1024: a normal user needs the bind capability for it.
if [ "$(id -u)" -ne 0 ]; then
  sudo setcap cap_net_bind_service=+ep "$exe" || echo "Could not grant cap_net_bind_service; set another port in $exe.ini"
fi
exec "$exe"
