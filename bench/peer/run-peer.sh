#!/usr/bin/env bash
# The peer comparison: the same scene (N discs moving and drawn every frame in a 1024 x 768
# window under Xvfb) in this runner and in LOVE 11.4. For each N both run PEER_REPEAT times
# (3), turn about, and the median of their mean frame work is printed; then the largest N that
# holds 60 frames per second (16,667 us of work a frame) and the frame work at N = 10,000.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${RUNNER_SKIP_INSTALL:-0}" != "1" ]; then tools/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target game datafile_tool >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/game "$work/game"
counts=${PEER_COUNTS:-"1000 2500 5000 7500 10000 12500 15000 20000"}

measure_runner() {
    build/datafile_tool "$work/game.unx" -variant "peer$1" >/dev/null
    (cd "$work" && timeout 600 ./game 2>/dev/null | sed -n 's/^frame work: \([0-9.]*\) us.*/\1/p')
}
measure_love() {
    timeout 600 love bench/peer/love "$1" 2>/dev/null | sed -n 's/^frame work: \([0-9.]*\) us.*/\1/p'
}

# The median of the numbers on standard input (empty when there are none).
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

repeat=${PEER_REPEAT:-3}
printf "%8s %14s %14s\n" N runner_us love_us
best_runner=0; best_love=0; at10k_runner=-; at10k_love=-
for n in $counts; do
    runner_runs=""; love_runs=""
    for _ in $(seq "$repeat"); do
        runner_runs="$runner_runs $(measure_runner "$n")"; love_runs="$love_runs $(measure_love "$n")"
    done
    r=$(echo $runner_runs | tr ' ' '\n' | median); l=$(echo $love_runs | tr ' ' '\n' | median)
    printf "%8s %14s %14s\n" "$n" "${r:-fail}" "${l:-fail}"
    if [ -n "$r" ] && awk "BEGIN{exit !($r <= 16667)}"; then best_runner=$n; fi
    if [ -n "$l" ] && awk "BEGIN{exit !($l <= 16667)}"; then best_love=$n; fi
    if [ "$n" = 10000 ]; then at10k_runner=${r:-fail}; at10k_love=${l:-fail}; fi
done
echo "largest N holding 60 fps: runner $best_runner, LOVE $best_love"
echo "frame work at N = 10000: runner $at10k_runner us, LOVE $at10k_love us"
