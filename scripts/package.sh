#!/usr/bin/env bash
# Builds the Debian package in Release with Debian's hardening flags:
#   bash scripts/package.sh            build/package/pellora_<version>_amd64.deb (with the window)
#   bash scripts/package.sh --server   build/package-server/pellora-server_<version>_amd64.deb (no Qt)
# Install it with: sudo apt install ./build/package/pellora_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

gui=ON
build=build/package
if [ "${1:-}" = "--server" ]; then
  gui=OFF
  build=build/package-server
fi

# The compiler and linker flags Debian builds its own packages with (fortify, stack protector, relro,
# bindnow); CMake takes CXXFLAGS and LDFLAGS from the environment when it first configures a folder.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORA_GUI="$gui" \
  -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${PELLORA_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
