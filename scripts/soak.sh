#!/usr/bin/env bash
# The monkey on every scene for a long while: scripts/soak.sh [SECONDS] [BUILD_DIR] [SEED]
# (default an hour, build/asan, seed 1). Each scene's lead-in (tests/soak/scenes/*.txt) runs
# with --monkey SECONDS in parallel; prints the status, any sanitizer report, and the
# stats at the start and the end; a failed run leaves its replayable script.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
build=${2:-build/asan}
seed=${3:-1}
bin=$build/app/brindlemoor
out=out/soak
[ -x "$bin" ] || { echo "soak: no $bin (build that preset first)" >&2; exit 2; }
mkdir -p "$out"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for lead in tests/soak/scenes/*.txt; do
    scene=$(basename "$lead" .txt)
    rm -rf "${out:?}/$scene" && mkdir -p "$out/$scene"
    ( start=$(date +%s)
      "$bin" --headless --script "$lead" --monkey "$seconds" --seed "$seed" \
          --data-dir "$out/$scene/data" --shots "$out/$scene/shots" \
          --trace "$out/$scene/trace.jsonl" --record "$out/$scene/monkey.txt" 2> "$out/$scene/stderr.txt"
      echo "$? $(( $(date +%s) - start ))" > "$out/$scene/status" ) &
    pids+=($!)
done
wait "${pids[@]}"
failed=0
for lead in tests/soak/scenes/*.txt; do
    scene=$(basename "$lead" .txt)
    read -r status wall < "$out/$scene/status"
    reports=$(grep -c -E "ERROR: (Address|Leak)Sanitizer|runtime error" "$out/$scene/stderr.txt")
    echo "== $scene: status $status, ${wall}s wall for ${seconds}s simulated, sanitizer reports $reports"
    grep '"ev":"stats"' "$out/$scene/trace.jsonl" | sed -n '1p;$p'
    if [ "$status" != 0 ] || [ "$reports" != 0 ]; then
        failed=1
        echo "   replay: $bin --headless --seed $seed --script $out/$scene/monkey.txt"
        tail -n 20 "$out/$scene/stderr.txt"
    fi
done
exit $failed
