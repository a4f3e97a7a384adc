#!/usr/bin/env bash
# Runs the runner executable on data files written by the data-file tool: the start-up trace
# in order and a clean end by game_end; a damaged data file refused with status 1.
set -euo pipefail
game=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$game" "$work/game"
"$tool" "$work/game.unx" -variant short >/dev/null

status=0
timeout 60 "$work/game" -debugoutput trace >"$work/out.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then cat "$work/out.txt"; echo "game exited with $status"; exit 1; fi

expected=("Create Error Form" "Quop Games Runner v1.0" "RunnerLoadGame: game.unx" "Get Resolution"
  "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Quop..Fini"
  "Create Window" "Init Graphics" "IO Init" "Process Messages"
  "Splash!" "Start Frame" "Part Create Textures" "Debug Init Remote Interface" "VM Init" "Create Load Form"
  "Do The Work" "LoadGameData()" "PrepareGame()" "Script_Prepare()" "Object_Prepare()" "Finished PrepareGame()"
  "Run_Start" "Entering main loop.")
line=0
for text in "${expected[@]}"; do
  found=$(tail -n +"$((line + 1))" "$work/out.txt" | grep -n -F -m1 -- "$text" | cut -d: -f1 || true)
  if [ -z "$found" ]; then cat "$work/out.txt"; echo "missing or out of order: $text"; exit 1; fi
  line=$((line + found))
done

# A truncated data file: refused, status 1, no crash.
head -c 40 "$work/game.unx" >"$work/cut.unx"
mv "$work/cut.unx" "$work/game.unx"
status=0
timeout 60 "$work/game" >"$work/bad.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then cat "$work/bad.txt"; echo "damaged file: status $status, expected 1"; exit 1; fi
echo "ok"
