#!/usr/bin/env bash
# Peak resident memory of a headless journey through every exercise, each to its injury and
# the hospital's arrival with that injury's wounds, played for one lap and for more: a second
# lap should add nothing.
# Usage: scripts/bench-memory.sh [PROGRAM] [LAPS...]   (default build/release/app/brindlemoor, laps 1 2)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/app/brindlemoor}
shift || true
laps=("$@")
[ ${#laps[@]} -gt 0 ] || laps=(1 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One lap: each journey without its quit, shots and checks (a journey played after others
# meets other random draws), then home to the title from wherever it ends.
lap="$work/lap.txt"
: >"$lap"
for journey in gym_cycling gym_treadmill gym_small_dumbbells gym_rope gym_ball gym_boxing \
    gym_big_dumbbell gym_machine1 gym_machine2 gym_pushups; do
    grep -v -E '^(quit|shot|expect)( |$)' "tests/scripts/$journey.txt" >>"$lap"
    printf 'wait 1\ntap @home_item\nwait 1.5\nexpect scene HelloWorld\n' >>"$lap"
done

for n in "${laps[@]}"; do
    script="$work/laps$n.txt"
    : >"$script"
    for ((i = 0; i < n; i++)); do cat "$lap" >>"$script"; done
    echo quit >>"$script"
    /usr/bin/time -v "$program" --headless --script "$script" --data-dir "$work/data$n" \
        2>"$work/time$n.txt" >/dev/null || { cat "$work/time$n.txt" >&2; exit 1; }
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time$n.txt")
    printf '%d lap(s): peak resident %d MB\n' "$n" $((kb / 1024))
done
