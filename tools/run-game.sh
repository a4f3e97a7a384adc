#!/usr/bin/env bash
# Installs what is needed, builds the runner and runs it.
# The runner's own entry point is not built yet: this runs the smoke program, which starts
# the value runtime and its collector and exits.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${RUNNER_SKIP_INSTALL:-0}" != "1" ]; then tools/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target runner_smoke
exec ./build/runner_smoke "$@"
