#!/usr/bin/env bash
# Installs what is needed, builds the runner and runs the game. The runner reads "game.unx"
# beside the executable; where the real data file is absent (GAME_DATA unset), the data-file
# tool writes the linked game's own. Arguments go to the runner (e.g. -debugoutput x).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${RUNNER_SKIP_INSTALL:-0}" != "1" ]; then tools/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target game datafile_tool
mkdir -p build/run
cp build/game build/run/game
if [ -n "${GAME_DATA:-}" ]; then
  cp "$GAME_DATA" build/run/game.unx
else
  build/datafile_tool build/run/game.unx
fi
exec build/run/game "$@"
