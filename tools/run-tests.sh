#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${RUNNER_SKIP_INSTALL:-0}" != "1" ]; then tools/install-deps.sh; fi
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
tools/with-display.sh ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300
