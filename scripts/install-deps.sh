#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pellora need. clang and its
# runtime libraries (libFuzzer, the sanitizers; only recommended by clang, so named here) build the
# fuzz targets (scripts/fuzz.sh).
# Safe to run again; needs root (or sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libboost1.81-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libxcb-xfixes0-dev libx11-dev \
  xvfb xauth openbox x11-utils xdotool trayer \
  fonts-dejavu-core \
  desktop-file-utils libcap2-bin util-linux procps curl \
  appstream lintian libseccomp-dev systemd dpkg-dev file man-db groff-base gzip \
  chromium \
  nginx-light wrk \
  clang libclang-rt-14-dev

# The browser tests drive Debian's chromium through playwright-core from npm. Use the machine's
# Node.js when it has one; otherwise take Debian's.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
