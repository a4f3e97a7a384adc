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

# A splash image in the bundle: 180 splash frames, then the game as before.
mkdir -p "$work/assets"
python3 - "$work/assets/splash.png" <<'PY'
import struct, sys, zlib
def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
raw = b"".join(b"\0" + b"\xff\x00\x00\xff" * 4 for _ in range(4))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
# (Under the address sanitizer the slow unwinder that the leak check of a window needs makes
# 180 textured frames of the software renderer take minutes; these runs skip the leak check.)
status=0
ASAN_OPTIONS=detect_leaks=0 timeout 120 "$work/game" >"$work/splash.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then cat "$work/splash.txt"; echo "game with a splash exited with $status"; exit 1; fi
echo "not a png" >"$work/assets/splash.png"
status=0
ASAN_OPTIONS=detect_leaks=0 timeout 60 "$work/game" >"$work/splash.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "Unable to load the splash file" "$work/splash.txt"; then
  cat "$work/splash.txt"; echo "bad splash: status $status"; exit 1
fi
rm -rf "$work/assets"

# -exit: the follow-up game runs after the first one ends.
cp "$work/game.unx" "$work/next.unx"
status=0
timeout 60 "$work/game" -exit next.unx >"$work/exit.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ "$(grep -c 'Entering main loop.' "$work/exit.txt")" -ne 2 ] ||
   ! grep -q 'CommandLine: -exit next.unx -game game.unx' "$work/exit.txt"; then
  cat "$work/exit.txt"; echo "-exit did not run the follow-up game"; exit 1
fi

# A truncated data file: refused, status 1, no crash.
head -c 40 "$work/game.unx" >"$work/cut.unx"
mv "$work/cut.unx" "$work/game.unx"
status=0
timeout 60 "$work/game" >"$work/bad.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then cat "$work/bad.txt"; echo "damaged file: status $status, expected 1"; exit 1; fi
echo "ok"
