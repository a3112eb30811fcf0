#!/usr/bin/env bash
# Whole-process timings of the journeys a child plays: every script in tests/scripts/
# through the window player under a virtual X server and headless with every frame drawn,
# each with --frame-times; the longest frames with what they did, launch to the first drawn
# frame, and drawn journey speed. Too slow for ./test; run it on a quiet machine.
#
# Usage: scripts/bench-journeys.sh [--build DIR] [--cores N] [--out DIR] [--top N] [SCRIPT ...]
#   --build DIR  an existing build of the program (default: build and use the release preset)
#   --cores N    pin everything (the X server too) to the first N cores with taskset
#   --out DIR    where the runs and report.txt go (default DIR/bench-journeys[-Ncores])
#   --top N      longest frames listed per script and overall (default 5)
#   SCRIPT ...   only these scripts (default: every tests/scripts/*.txt)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="" cores="" out="" top=5
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --cores) cores=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --top) top=$2; shift 2 ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "bench-journeys: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done

# The window runs need a virtual X server; taskset comes with util-linux.
"$root/scripts/deps.sh" play xvfb xauth

if [ -z "$build" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release --target brindlemoor
    build=$root/build/release
fi
exe=$build/app/brindlemoor
[ -x "$exe" ] || { echo "bench-journeys: no program at $exe" >&2; exit 2; }

pin=()
if [ -n "$cores" ]; then
    have=$(nproc --all)
    if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]] || [ "$cores" -gt "$have" ]; then
        echo "bench-journeys: --cores takes 1 to $have" >&2
        exit 2
    fi
    pin=(taskset -c "0-$((cores - 1))")
fi
[ -n "$out" ] || out=$build/bench-journeys${cores:+-${cores}cores}
# Only a directory this script made before is emptied.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -f "$out/report.txt" ]; then
    echo "bench-journeys: $out is not empty and holds no earlier report; not touching it" >&2
    exit 2
fi
rm -rf "$out"
mkdir -p "$out"
report=$out/report.txt
: >"$report"
say() { printf '%s\n' "$*" | tee -a "$report"; }

scripts=()
if [ $# -gt 0 ]; then
    for s in "$@"; do scripts+=("$(cd "$(dirname "$s")" && pwd)/$(basename "$s")"); done
else
    for s in "$root"/tests/scripts/*.txt; do
        [ "$(basename "$s")" = CMakeLists.txt ] || scripts+=("$s")
    done
fi

# ---- the window runs, all under one X server

# The screen holds the 768x1024 frame whole, so the window shows it unscaled.
cat >"$out/window-runs.sh" <<'EOF'
#!/usr/bin/env bash
exe=$1 out=$2
shift 2
for script in "$@"; do
    name=$(basename "$script" .txt)
    dir=$out/$name
    mkdir -p "$dir"
    # A script that forgets to quit would leave the window open.
    { cat "$script"; printf '\nquit\n'; } >"$dir/script.txt"
    status=0
    SDL_AUDIODRIVER=dummy "$exe" --script "$dir/script.txt" --seed 1 --window 768x1024 \
        --data-dir "$dir/data-window" --shots "$dir/shots-window" \
        --trace "$dir/trace-window.jsonl" --frame-times "$dir/window.csv" \
        2>"$dir/window.err" || status=$?
    echo "$status" >"$dir/window.status"
done
EOF
echo "window: ${#scripts[@]} scripts under Xvfb..." >&2
"${pin[@]}" xvfb-run -a -s "-screen 0 1024x1280x24" \
    bash "$out/window-runs.sh" "$exe" "$out" "${scripts[@]}"

# ---- the headless runs, every frame drawn

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds
echo "headless: ${#scripts[@]} scripts with --draw..." >&2
for script in "${scripts[@]}"; do
    name=$(basename "$script" .txt)
    dir=$out/$name
    status=0
    t0=$(now)
    "${pin[@]}" "$exe" --headless --draw --script "$script" --data-dir "$dir/data-headless" \
        --shots "$dir/shots-headless" --frame-times "$dir/headless.csv" \
        2>"$dir/headless.err" || status=$?
    t1=$(now)
    echo "$status" >"$dir/headless.status"
    echo $((t1 - t0)) >"$dir/headless.wall-us"
done

# ---- the figures

# Reads frame-times CSVs (NAME=FILE ...) and prints, longest first, the frames of each
# with their causes. Frames that wrote a shot are the test's own work, not the game's: they
# are listed apart and left out of the summary.
frames() {
    for pair in "$@"; do
        name=${pair%%=*} file=${pair#*=}
        [ -s "$file" ] || continue
        awk -F, -v name="$name" 'NR > 1 {
            cause = $3
            if ($5 != "") cause = cause "; built " $5 ($6 != "" ? " (" $6 ")" : "")
            else if ($4 == 1) cause = cause "; scene changed"
            if ($9 > 0) cause = cause "; +" $9 " textures"
            if ($9 < 0) cause = cause "; " $9 " textures"
            if ($7 == 1) cause = cause "; drawn"
            printf "%s\t%s\t%d\t%d\t%s\n", $2, name, $1, $8, cause
        }' "$file"
    done | sort -t "$(printf '\t')" -k1,1gr
}

# The summary of `frames` output on stdin: longest, median, over 33 ms (shot frames apart).
summary() {
    awk -F '\t' '$4 == 0 { ms[n++] = $1; if ($1 > 33) over++ }
        $4 > 0 { shots++ }
        END {
            if (n == 0) { print "no frames"; exit }
            # Longest first: the median is the middle of the list.
            m = n % 2 ? ms[int(n / 2)] : (ms[n / 2 - 1] + ms[n / 2]) / 2
            printf "longest %.1f ms, median %.3f ms, %d of %d frames over 33 ms", ms[0], m, over, n
            if (shots) printf " (%d shot frames apart)", shots
            printf "\n"
        }'
}

listing() {
    awk -F '\t' -v top="$1" 'NR <= top {
        printf "    %8.1f ms  %-28s frame %-5d %s%s\n", $1, $2, $3, $5, ($4 > 0 ? "; shot" : "")
    }'
}

say "bench-journeys: $(basename "$exe") in $build, $(date -u +%Y-%m-%dT%H:%MZ)"
say "cores: ${cores:-all $(nproc)} of $(nproc --all); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
say ""
say "Per script (window player under Xvfb, then headless --draw); top $top window frames:"
window_all=() headless_all=()
for script in "${scripts[@]}"; do
    name=$(basename "$script" .txt)
    dir=$out/$name
    window_all+=("$name=$dir/window.csv")
    headless_all+=("$name=$dir/headless.csv")
    ws=$(cat "$dir/window.status") hs=$(cat "$dir/headless.status")
    if [ "$ws" = 0 ] && [ "$hs" = 0 ]; then
        say "  $name"
    else
        say "  $name (exit status: window $ws, headless $hs; see $dir/*.err)"
    fi
    say "    window:   $(frames "$name=$dir/window.csv" | summary)"
    # The whole process, launch included, against the frames it played at 60 fps.
    speed=$(awk -v w="$(cat "$dir/headless.wall-us")" 'END {
        if (NR > 1 && w > 0) printf "; %.1fx real time", (NR - 1) / 60 / (w / 1e6) }' \
        "$dir/headless.csv")
    say "    headless: $(frames "$name=$dir/headless.csv" | summary)$speed"
    frames "$name=$dir/window.csv" | listing "$top" | tee -a "$report"
done
say ""
say "All window runs: $(frames "${window_all[@]}" | summary)"
say "  the $top longest frames (shot frames left out):"
frames "${window_all[@]}" | awk -F '\t' '$4 == 0' | listing "$top" | tee -a "$report"
say "All headless --draw runs: $(frames "${headless_all[@]}" | summary)"
say "  the $top longest frames (shot frames left out):"
frames "${headless_all[@]}" | awk -F '\t' '$4 == 0' | listing "$top" | tee -a "$report"

# Launch to the first drawn frame: the whole process, fresh data each time.
launches=()
for _ in $(seq 10); do
    rm -rf "$out/launch-data"
    t0=$(now)
    "${pin[@]}" "$exe" --headless --frames 1 --draw --data-dir "$out/launch-data" >/dev/null
    t1=$(now)
    launches+=($((t1 - t0)))
done
launch_ms=$(printf '%s\n' "${launches[@]}" | sort -n |
    awk '{ v[n++] = $1 } END { printf "%.1f", (n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2) / 1000 }')
say ""
say "Launch to first drawn frame (--headless --frames 1 --draw, median of 10): $launch_ms ms"

# Drawn journey speed: simulated seconds over the whole process's wall seconds, best of 3.
say "Drawn journey speed (headless --draw, simulated / wall seconds, best of 3):"
for name in title_play gym_boxing hospital_xray; do
    script=$root/tests/scripts/$name.txt
    [ -f "$script" ] || continue
    best=""
    for _ in 1 2 3; do
        rm -rf "$out/speed-data"
        t0=$(now)
        "${pin[@]}" "$exe" --headless --draw --script "$script" --data-dir "$out/speed-data" \
            --shots "$out/speed-shots" --trace "$out/speed.jsonl" >/dev/null 2>&1 || true
        t1=$(now)
        wall=$((t1 - t0))
        if [ -z "$best" ] || [ "$wall" -lt "$best" ]; then best=$wall; fi
    done
    simulated=$(tail -n 1 "$out/speed.jsonl" | sed -n 's/.*"t":\([0-9.]*\).*/\1/p')
    say "$(awk -v n="$name" -v s="$simulated" -v w="$best" \
        'BEGIN { printf "  %-16s %.2f s simulated in %.3f s: %.1fx real time\n", n, s, w / 1e6, s / (w / 1e6) }')"
done
echo "report: $report" >&2
