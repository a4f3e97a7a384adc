#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the runner need.
set -euo pipefail

packages=(
  # toolchain (clang with its runtime for the libFuzzer targets)
  build-essential g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the runner calls
  zlib1g-dev libcurl4-openssl-dev libpng-dev libjpeg-dev libgif-dev
  libfreetype-dev libjson-c-dev libpcre3-dev libvorbisidec-dev libogg-dev
  libzip-dev libbox2d-dev libutf8proc-dev
  # platform: X11, GL/GLX with Mesa's software renderer, OpenAL
  libx11-dev libxrandr-dev libxxf86vm-dev libxtst-dev libgl-dev libgl1-mesa-dev
  libgl1-mesa-dri libglx-mesa0 libopenal-dev
  # headless display for window and GL tests
  xvfb xauth x11-utils
  # the peer in the drawing comparison of bench/peer
  love
)

export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
