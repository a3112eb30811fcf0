#!/usr/bin/env bash
# The monkey on every scene for a long while:
#   scripts/soak.sh [SECONDS] [BUILD_DIR] [SEED] [SEGMENTS]
# (default an hour, build/asan, seed 1, one segment). Each scene's lead-in
# (tests/soak/scenes/*.txt) runs with the monkey, the scenes in parallel. With SEGMENTS
# above 1 a scene's time is split into that many runs, each from the lead-in again with
# a seed of its own, so a scene the monkey soon leaves is played more. Prints each run's
# status, any sanitizer report and the stats at its start and end; a failed run leaves
# its replayable script.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
build=${2:-build/asan}
seed=${3:-1}
segments=${4:-1}
bin=$build/app/brindlemoor
out=out/soak
[ -x "$bin" ] || { echo "soak: no $bin (build that preset first)" >&2; exit 2; }
mkdir -p "$out"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
each=$(( seconds / segments ))
pids=()
index=0
for lead in tests/soak/scenes/*.txt; do
    scene=$(basename "$lead" .txt)
    rm -rf "${out:?}/$scene"
    first=$(( seed + index * segments ))
    index=$(( index + 1 ))
    ( for (( k = 0; k < segments; k++ )); do
          run=$out/$scene/$k
          mkdir -p "$run"
          start=$(date +%s)
          "$bin" --headless --script "$lead" --monkey "$each" --seed $(( first + k )) \
              --data-dir "$run/data" --shots "$run/shots" \
              --trace "$run/trace.jsonl" --record "$run/monkey.txt" 2> "$run/stderr.txt"
          echo "$? $(( $(date +%s) - start )) $(( first + k ))" > "$run/status"
      done ) &
    pids+=($!)
done
wait "${pids[@]}"
failed=0
for run in "$out"/*/*/; do
    run=${run%/}
    read -r status wall runseed < "$run/status"
    reports=$(grep -c -E "ERROR: (Address|Leak)Sanitizer|runtime error" "$run/stderr.txt")
    echo "== $run: seed $runseed, status $status, ${wall}s wall for ${each}s simulated, sanitizer reports $reports"
    grep '"ev":"stats"' "$run/trace.jsonl" | sed -n '1p;$p'
    if [ "$status" != 0 ] || [ "$reports" != 0 ]; then
        failed=1
        echo "   replay: $bin --headless --seed $runseed --script $run/monkey.txt"
        tail -n 20 "$run/stderr.txt"
    fi
done
exit $failed
